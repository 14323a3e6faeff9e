// The page of a tab. Each kind of page comes from the frame's slots; until a page of its own is
// plugged in, a plain stand-in shows what the store holds so every tab, split and window works.
import { Suspense } from "react";
import { useRenderCount, useServices } from "./context";
import { notePathOf, notebookPathOf, pageKeyOf, type PageRef } from "./pageRef";
import { InterimNotesList, InterimPlainPage } from "./interimPages";
import type { Pane } from "./tabs";


export function PageView({ page, detached, pane }: { page: PageRef; detached: boolean; pane?: Pane }) {
  useRenderCount("PageView");
  const { slots } = useServices();
  const note = notePathOf(page);
  if (note !== null) {
    const NotePage = slots.notePage;
    if (!NotePage) return <InterimPlainPage page={page} />;
    // The note page may load lazily: it carries the editor, the largest part of the page.
    return (
      <Suspense fallback={null}>
        <NotePage key={note} path={note} detached={detached} pane={pane} />
      </Suspense>
    );
  }
  if (page === "trash") {
    const Trash = slots.trashPage;
    return Trash ? <Trash pane={pane} /> : <InterimPlainPage page={page} />;
  }
  if (page === "settings") {
    const Settings = slots.settingsPage;
    return Settings ? <Settings pane={pane} /> : <InterimPlainPage page={page} />;
  }
  // The home page and every notebook get a notes list made anew for each notebook.
  const notebookPath = notebookPathOf(page);
  const NotesList = slots.notesList ?? InterimNotesList;
  return <NotesList key={pageKeyOf(page)} notebookPath={notebookPath} pane={pane} />;
}
