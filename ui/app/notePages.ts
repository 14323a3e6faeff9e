// Which note page shows which note. A page's identity is its note, not the note's path: a
// rename or a move (by its title, from the sidebar, from another window, into another notebook)
// keeps the page and its editor, with the text, the selection, the scroll position, the undo
// history and an open input-method composition; only the path moves. Rebuilding the editor for
// the new path lost all of these, and the keys typed while it was rebuilt.
//
// The pane draws a note's page under `keyOf(path)`, which follows the note's path changes; each
// page registers to learn its new path right before the tabs and the loaded note move, so the
// store's listeners that it runs meanwhile already read the new path.
import { retargetPath, type Retarget } from "./retarget";

interface ShownPage {
  path: () => string;
  follow: (to: string) => void;
}

export class NotePages {
  private readonly keys = new Map<string, string>();
  private readonly shown = new Set<ShownPage>();
  private made = 0;

  /** The React key of the page that shows `path`; the same across the note's renames and moves. */
  keyOf(path: string): string {
    let key = this.keys.get(path);
    if (key === undefined) {
      key = `note-page-${++this.made}`;
      this.keys.set(path, key);
    }
    return key;
  }

  /** A page showing the note at `path()`; `follow` gets the note's new path. Returns the end of
   *  the registration. */
  register(path: () => string, follow: (to: string) => void): () => void {
    const page = { path, follow };
    this.shown.add(page);
    return () => void this.shown.delete(page);
  }

  /** Called before the tabs and the loaded note follow `change`. */
  moved(change: Retarget): void {
    const moves: [string, string, string][] = [];
    for (const [path, key] of this.keys) {
      const to = retargetPath(path, change, "note");
      if (to !== null) moves.push([path, to, key]);
    }
    for (const [path] of moves) this.keys.delete(path);
    for (const [, to, key] of moves) this.keys.set(to, key);
    for (const page of [...this.shown]) {
      const to = retargetPath(page.path(), change, "note");
      if (to !== null) page.follow(to);
    }
  }
}
