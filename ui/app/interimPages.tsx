// Stand-ins for the pages until their own components are plugged into the frame's slots: the
// notebooks and notes of the store as rows to open, and the title of the named pages.
import type { NotebookNode } from "../records/backend";
import { translate } from "../i18n/translate";
import { LibraryIcon } from "../components/LibraryIcon";
import type { NotebookPageProps } from "./context";
import { useAppState, useStore } from "./context";
import { pageTitle, type PageRef } from "./pageRef";

function findNotebook(list: readonly NotebookNode[], path: string): NotebookNode | undefined {
  for (const nb of list) {
    if (nb.id === path) return nb;
    const inner = findNotebook(nb.children, path);
    if (inner) return inner;
  }
  return undefined;
}

export function InterimNotesList({ notebookPath }: NotebookPageProps) {
  const store = useStore();
  const notebooks = useAppState((s) => s.notebooks);
  const current = notebookPath === null ? null : findNotebook(notebooks, notebookPath);
  const children = notebookPath === null ? notebooks : (current?.children ?? []);
  const notes = current?.notes ?? [];
  const title = notebookPath === null ? pageTitle("workspaceHome") : pageTitle({ notebook: notebookPath });
  return (
    <section className="jq-interim" aria-label={title}>
      <h1 className="jq-interim__title">{title}</h1>
      <ul className="jq-interim__list">
        {children.map((nb) => (
          <li key={nb.id}>
            <button type="button" className="jq-interim__row" onClick={() => void store.select({ notebook: nb.id })}>
              <LibraryIcon id={nb.icon} fallback="folder" size={16} />
              <span>{nb.name}</span>
            </button>
          </li>
        ))}
        {notes.map((n) => (
          <li key={n.id}>
            <button type="button" className="jq-interim__row" onClick={() => void store.select({ note: n.id })}>
              <LibraryIcon id={n.icon} size={16} />
              <span>{n.title}</span>
            </button>
          </li>
        ))}
      </ul>
      {notebookPath !== null && (
        <button type="button" className="jq-toolbar-btn" onClick={() => void store.createNoteInNotebook(notebookPath).catch(() => {})}>
          {translate("新建笔记")}
        </button>
      )}
    </section>
  );
}

export function InterimPlainPage({ page }: { page: PageRef }) {
  return (
    <section className="jq-interim">
      <h1 className="jq-interim__title">{pageTitle(page)}</h1>
    </section>
  );
}
