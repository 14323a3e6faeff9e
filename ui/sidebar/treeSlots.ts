// Which of the tree's row elements shows which row. The elements stay in the page in one order
// and are placed by their offset, so a row that stays in the window as the filter or a scroll
// moves it keeps its element and changes only its offset. A row coming in takes an element left
// free: the one that last showed it if there is one (a backspace brings back the rows the key
// before it hid), else one that showed a row of the same kind, whose classes then stay.

/** A row's kind, the part of its key before the colon ("note", "notebook"). */
const kindOf = (key: string) => key.slice(0, key.indexOf(":"));

export class TreeSlots {
  /** The key of the row each element last showed, and whether it shows it now. */
  private last: string[] = [];
  private shown: boolean[] = [];

  /** The rows' keys by element for a window of rows with these (distinct) keys; null for an
   *  element that shows nothing now. Elements are added only when the window has more rows than
   *  elements; calling it again with the same keys changes nothing. */
  place(keys: readonly string[]): readonly (string | null)[] {
    const wanted = new Set(keys);
    const placed = new Set<string>();
    const free: number[] = [];
    const freeByKey = new Map<string, number>();
    for (let i = 0; i < this.last.length; i++) {
      const key = this.last[i];
      if (wanted.has(key) && !placed.has(key)) {
        this.shown[i] = true;
        placed.add(key);
      } else {
        this.shown[i] = false;
        free.push(i);
        if (!freeByKey.has(key)) freeByKey.set(key, i);
      }
    }
    const taken = new Set<number>();
    const take = (i: number, key: string) => {
      taken.add(i);
      this.last[i] = key;
      this.shown[i] = true;
    };
    const coming = keys.filter((key) => !placed.has(key));
    // Rows an element last showed first, so no other row takes that element before them.
    const rest: string[] = [];
    for (const key of coming) {
      const i = freeByKey.get(key);
      if (i === undefined) rest.push(key);
      else take(i, key);
    }
    let anyFrom = 0;
    for (const key of rest) {
      const kind = kindOf(key);
      let i = free.find((f) => !taken.has(f) && kindOf(this.last[f]) === kind);
      if (i === undefined) {
        while (anyFrom < free.length && taken.has(free[anyFrom])) anyFrom++;
        i = anyFrom < free.length ? free[anyFrom] : this.last.length;
      }
      take(i, key);
    }
    return this.last.map((key, i) => (this.shown[i] ? key : null));
  }
}
