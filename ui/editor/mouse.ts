// Mouse handling of the note editor: links open in reading mode, a click below the
// text lands on an empty last line, the context menu asks the host.
import { EditorSelection, type Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { syntaxTree } from "@codemirror/language";
import type { SyntaxNode } from "@lezer/common";
import { editorHost } from "./host";
import { setActiveFormatTarget } from "./commands/format/target";
import { translate, translateError } from "./i18n";

interface MouseOptions {
  readOnly: boolean;
  onContextMenu: () => ((request: { x: number; y: number; selection: string }) => void) | undefined;
  announce: (view: EditorView) => void;
}

function linkAddress(view: EditorView, pos: number): string | null {
  let node: SyntaxNode | null = syntaxTree(view.state).resolveInner(pos, -1);
  for (; node; node = node.parent) if (node.name === "Link" || node.name === "Autolink") break;
  const url = node?.getChild("URL");
  if (!url) return null;
  return view.state.sliceDoc(url.from, url.to).replace(/^</, "").replace(/>$/, "");
}

const outsideClickTargets = "button, input, textarea, select, a, .cm-lp-table-wrap, .cm-lp-image-wrap";

function isClickBelowText(view: EditorView, event: MouseEvent): boolean {
  if (event.button !== 0 || event.detail > 1 || event.metaKey || event.ctrlKey || event.shiftKey) return false;
  const target = event.target;
  if (!(target instanceof Element) || target.closest(outsideClickTargets)) return false;
  const box = view.scrollDOM.getBoundingClientRect();
  if (event.clientX < box.left || event.clientX > box.right || event.clientY < box.top || event.clientY > box.bottom) return false;
  const last = view.lineBlockAt(view.state.doc.length);
  const bottom = view.documentTop + last.bottom;
  return event.clientY > bottom + 12;
}

function goToEnd(view: EditorView): void {
  const doc = view.state.doc;
  const append = doc.length === 0 || doc.sliceString(doc.length - 1) !== "\n";
  const end = doc.length + (append ? 1 : 0);
  view.dispatch({
    changes: append ? { from: doc.length, insert: "\n" } : undefined,
    selection: EditorSelection.single(end),
    effects: EditorView.scrollIntoView(end, { y: "center", yMargin: 80 }),
    userEvent: "input",
  });
  view.focus();
}

export function editorMouseHandlers(options: MouseOptions): Extension {
  return EditorView.domEventHandlers({
    click(event, view) {
      if (!options.readOnly) return false;
      const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
      if (pos === null) return false;
      const address = linkAddress(view, pos);
      if (!address || !/^(?:https?|mailto):/i.test(address)) return false;
      event.preventDefault();
      view.state
        .facet(editorHost)
        .openLink(address)
        .catch((err: unknown) => {
          window.alert(translate("无法打开链接：{0}", translateError(err)));
        });
      return true;
    },
    mousedown(event, view) {
      if (options.readOnly) return false;
      const target = event.target;
      if (target instanceof Element && !target.closest(".cm-lp-table-wrap")) {
        setActiveFormatTarget(null);
        options.announce(view);
      }
      if (!isClickBelowText(view, event)) return false;
      event.preventDefault();
      goToEnd(view);
      return true;
    },
    contextmenu(event, view) {
      const handler = options.onContextMenu();
      if (!handler) return false;
      event.preventDefault();
      const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
      const sel = view.state.selection.main;
      if (pos !== null && (sel.empty || pos < sel.from || pos > sel.to)) {
        view.dispatch({ selection: EditorSelection.single(pos), userEvent: "select.pointer" });
      }
      const now = view.state.selection.main;
      handler({ x: event.clientX, y: event.clientY, selection: view.state.sliceDoc(now.from, now.to) });
      return true;
    },
  });
}
