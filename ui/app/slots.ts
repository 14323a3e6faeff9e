// What later parts of the program put into the frame. Each slot left empty has a plain stand-in,
// so every tab, split and window works before its page exists.
import type { ComponentType } from "react";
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

export interface FrameSlots {
  /** Left of the main column; it holds the WindowControls and the drag strip. */
  sidebar?: ComponentType;
  /** Below the problems panel, above the page (it shows itself while the search text is set). */
  searchResults?: ComponentType;
  notePage?: ComponentType<NotePageProps>;
  notesList?: ComponentType<NotebookPageProps>;
  trashPage?: ComponentType<PlainPageProps>;
  settingsPage?: ComponentType<PlainPageProps>;
}
