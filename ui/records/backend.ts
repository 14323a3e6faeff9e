// Records that cross the command boundary, as the back end writes them.

export interface NoteSummary {
  id: string;
  title: string;
  notebookPath: string;
  icon: string;
  colorHex: string | null;
  createdAt: string | null;
  modifiedAt: string | null;
}

export interface NotebookNode {
  id: string;
  name: string;
  parentPath: string | null;
  icon: string;
  colorHex: string | null;
  notes: NoteSummary[];
  children: NotebookNode[];
}

/** A notebook as the tree's changes give it (list_notebooks with changesSince): its child
 *  notebooks by id. */
export interface ChangedNotebook extends Omit<NotebookNode, "children"> {
  children: string[];
}

/** What changed in the tree since a version (list_notebooks with changesSince): the ids of the
 *  top-level notebooks and every notebook read since; `full` when they are all of them. */
export interface ListingChanges {
  version: string;
  full: boolean;
  top: string[];
  notebooks: ChangedNotebook[];
}

export interface PathChange {
  from: string;
  to: string;
  kind: "note" | "notebook";
  before: string | null;
  after: string | null;
}

export interface SearchHit {
  path: string;
  title: string;
  excerpt: string;
  line: number;
}

export interface TrashItem {
  id: string;
  kind: "note" | "notebook";
  originalPath: string;
  title: string;
  trashedAt: string;
  createdAt: string | null;
}

export interface NoteVersionInfo {
  id: string;
  createdAt: string;
  size: number;
  preview: string;
}

export interface TransferResult {
  path: string;
  noteCount: number;
  /** An import's links to images that are not there, kept as written: the first few… */
  missingImages?: MissingImageLink[];
  /** …and how many there are in all. */
  missingImageCount?: number;
}

/** A link to a missing image in an imported file (its path below the picked folder). */
export interface MissingImageLink {
  file: string;
  image: string;
}

export type TransferOperation = "import" | "export-note" | "backup" | "restore";

export interface SaveBeforeClosePayload {
  quit: boolean;
  requestId: string;
}
