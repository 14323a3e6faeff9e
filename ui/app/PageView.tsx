// The page of a tab. Each kind of page comes from the frame's slots.
import { Suspense } from "react";
import { useRenderCount, useServices } from "./context";
import { notePathOf, notebookPathOf, pageKeyOf, type PageRef } from "./pageRef";
import type { Pane } from "./tabs";

export function PageView({ page, detached, pane }: { page: PageRef; detached: boolean; pane?: Pane }) {
  useRenderCount("PageView");
  const { slots, store } = useServices();
  const note = notePathOf(page);
  if (note !== null) {
    const NotePage = slots.notePage;
    // The note page may load lazily: it carries the editor, the largest part of the page. It
    // lives on when its note is renamed or moved.
    return (
      <Suspense fallback={null}>
        <NotePage key={store.notePages.keyOf(note)} path={note} detached={detached} pane={pane} />
      </Suspense>
    );
  }
  if (page === "trash") {
    const Trash = slots.trashPage;
    return <Trash pane={pane} />;
  }
  if (page === "settings") {
    const Settings = slots.settingsPage;
    return <Settings pane={pane} />;
  }
  // The home page and every notebook get a notes list made anew for each notebook.
  const notebookPath = notebookPathOf(page);
  const NotesList = slots.notesList;
  return <NotesList key={pageKeyOf(page)} notebookPath={notebookPath} pane={pane} />;
}
