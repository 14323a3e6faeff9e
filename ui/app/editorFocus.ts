// The keyboard focus of a note's editor across a change of the note's path. A rename or a move
// makes the note's page anew for the new path (pages are keyed by it), and the old editor's
// element leaves the document with the focus in it: the keys typed next went nowhere. Each page
// lets the registry read its editor's place; right before the pages follow a path change, the
// place of the focused editor under the old path is handed to the page of the new one, which
// takes it once, when its editor is made, and focuses that editor at the same place.
import { retargetPath, type Retarget } from "./retarget";

/** Where an editor stood: its main selection and how far it was scrolled. */
export interface EditorPlace {
  anchor: number;
  head: number;
  scrollTop: number;
}

interface Shown {
  path: string;
  /** The editor's place while it has the focus, else null. */
  read: () => EditorPlace | null;
}

export class EditorFocus {
  private readonly shown = new Set<Shown>();
  private handed: { path: string; place: EditorPlace } | null = null;

  /** A page showing `path`; the returned function ends the registration. */
  register(path: string, read: () => EditorPlace | null): () => void {
    const entry = { path, read };
    this.shown.add(entry);
    return () => void this.shown.delete(entry);
  }

  /** Called before the pages follow `change`. */
  moved(change: Retarget): void {
    for (const { path, read } of this.shown) {
      const to = retargetPath(path, change, "note");
      if (to === null) continue;
      const place = read();
      if (place) this.handed = { path: to, place };
    }
  }

  /** The place handed to the page of `path`, once. */
  take(path: string): EditorPlace | null {
    const handed = this.handed;
    if (!handed || handed.path !== path) return null;
    this.handed = null;
    return handed.place;
  }
}
