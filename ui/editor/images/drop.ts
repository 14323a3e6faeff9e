// Image files dropped on the note editor: stored in the note's assets and linked at the
// drop point. The page sees no path for a dropped file in this web view, so the bytes
// go to the store as a data URL.
import type { Extension } from "@codemirror/state";
import { EditorSelection } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { translate, translateError } from "../i18n";
import { insertImageMarkdown } from "../commands/blocks/insert";
import { readAsDataUrl } from "./dialogs";
import { ImageRules } from "../../rules/images";

const isImage = (type: string) => type.startsWith("image/");

function firstImage(data: DataTransfer | null): File | null {
  for (const file of Array.from(data?.files ?? [])) if (isImage(file.type)) return file;
  return null;
}

async function insertDropped(view: EditorView, file: File, notePath: string | null): Promise<void> {
  if (file.size > ImageRules.maxBytes) throw new Error("图片不能超过 20MB");
  let source: string;
  try {
    source = await readAsDataUrl(file);
  } catch {
    throw new Error("无法读取图片文件");
  }
  await insertImageMarkdown(view, source, file.name || translate("图片"), notePath);
}

/** The editor's "dragover" and "drop" handlers, for the note at `notePath()`. */
export function imageDropHandlers(notePath: () => string | null, alert: (text: string) => void = (text) => window.alert(text)): Extension {
  return EditorView.domEventHandlers({
    dragover(event) {
      const items = Array.from(event.dataTransfer?.items ?? []);
      if (!items.some((i) => i.kind === "file" && isImage(i.type))) return false;
      event.preventDefault();
      return true;
    },
    drop(event, view) {
      if (view.state.readOnly) {
        event.preventDefault();
        return true;
      }
      const file = firstImage(event.dataTransfer);
      if (!file) return false;
      event.preventDefault();
      const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
      if (pos !== null) view.dispatch({ selection: EditorSelection.single(pos) });
      insertDropped(view, file, notePath()).catch((e) => alert(translate("插入图片失败：{0}", translateError(e))));
      return true;
    },
  });
}
