// Stand-in note page: the editor over the window's drafts. The main pane edits the store's loaded
// note; a split pane reads and stages its own note, as the panes of a split view do.
import { useEffect, useMemo, useState } from "react";
import { NoteEditor, imageConstruct, tableConstruct } from "../editor";
import { translateError } from "../i18n/translate";
import { useAppState, useServices, useStore, type NotePageProps } from "./context";
import { useEditorHost } from "./services";

export default function InterimNotePage({ path, detached }: NotePageProps) {
  const store = useStore();
  const { api } = useServices();
  const host = useEditorHost();
  const loadedPath = useAppState((s) => s.notePath);
  const noteDraft = useAppState((s) => s.noteDraft);
  const [own, setOwn] = useState<{ text: string } | { error: string } | null>(null);
  const inMain = !detached && loadedPath === path;
  const constructs = useMemo(() => [tableConstruct(), imageConstruct()], []);
  // The note's images are read from the library folder.
  const [libraryRoot, setLibraryRoot] = useState(() => api.cachedLibraryRoot());
  useEffect(() => {
    if (libraryRoot !== null) return;
    let live = true;
    api.libraryRootPath().then(
      (root) => live && setLibraryRoot(root),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [api, libraryRoot]);
  const editorProps = { notePath: path, libraryRootPath: libraryRoot, host, extensions: constructs };

  useEffect(() => {
    if (!detached) return;
    let live = true;
    api.openNote(path).then(
      (text) => live && setOwn({ text }),
      (e) => live && setOwn({ error: translateError(e) }),
    );
    return () => {
      live = false;
    };
  }, [api, path, detached]);

  if (inMain) {
    return (
      <div className="jq-interim-note">
        <NoteEditor {...editorProps} value={noteDraft} onChange={(text) => void store.setDraft(text)} />
      </div>
    );
  }
  if (!detached || own === null) return <div className="jq-interim-note" />;
  if ("error" in own) return <p className="jq-interim__error" role="alert">{own.error}</p>;
  return (
    <div className="jq-interim-note">
      <NoteEditor
        {...editorProps}
        value={own.text}
        onChange={(text) => {
          setOwn({ text });
          void api.stageDraft(path, text);
        }}
      />
    </div>
  );
}
