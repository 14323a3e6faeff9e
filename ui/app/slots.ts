// What the frame is given to draw: the pages, the sidebar, the search results and the note page's
// toolbars. frame.tsx fills every slot; the frame's own code stays free of the pages' imports.
import type { ComponentType, ReactNode } from "react";
import type { NoteEditorHandle } from "../editor";
import type { Pane } from "./tabs";

/** A note page. In a split pane, or in a window opened for it, it is detached and reads its own text. */
export interface NotePageProps {
  path: string;
  detached: boolean;
  /** The split pane that shows it; absent in the single main area. */
  pane?: Pane;
}
export interface NotebookPageProps {
  /** null for the home page (all notes). */
  notebookPath: string | null;
  pane?: Pane;
}
export interface PlainPageProps {
  pane?: Pane;
}

/** The format toolbar above a note's editor. */
export interface FormatToolbarProps {
  /** The note's editor while it is mounted. */
  editor: () => NoteEditorHandle | null;
  notePath: string;
  historyOpen: boolean;
  onToggleHistory: () => void;
  /** The note page's trailing buttons (outline and more), drawn at the bar's end. */
  trailing: ReactNode;
  /** Hides the toolbar; the page shows the reveal bar instead and remembers the choice. */
  onHide: () => void;
}
/** The bar that stands in for the hidden format toolbar. */
export interface FormatToolbarRevealProps {
  trailing: ReactNode;
  onShow: () => void;
}

/** A note's transfers: the note page's export entries run them. */
export interface NoteTransfer {
  busy: boolean;
  message: string | null;
  error: string | null;
  run(kind: "export-note" | "pdf"): void;
}

export interface FrameSlots {
  /** Left of the main column; it holds the WindowControls and the drag strip. */
  sidebar: ComponentType;
  /** Below the problems panel, above the page (it shows itself while the search text is set). */
  searchResults: ComponentType;
  notePage: ComponentType<NotePageProps>;
  notesList: ComponentType<NotebookPageProps>;
  trashPage: ComponentType<PlainPageProps>;
  settingsPage: ComponentType<PlainPageProps>;
  formatToolbar: ComponentType<FormatToolbarProps>;
  formatToolbarReveal: ComponentType<FormatToolbarRevealProps>;
  /** The transfer runner of one note, as a hook the note page calls once per draw. */
  useNoteTransfer: (notePath: string) => NoteTransfer;
}
