import type { ChangeSet } from "@codemirror/state";

/** Where the first change starts in the old text, and where the last one ends in the new. */
export function changedSpan(changes: ChangeSet): { fromA: number; toB: number } {
  let fromA = -1;
  let toB = 0;
  changes.iterChangedRanges((fa, _ta, _fb, tb) => {
    if (fromA < 0) fromA = fa;
    toB = Math.max(toB, tb);
  });
  return { fromA, toB };
}
