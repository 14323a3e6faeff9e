// The periodic refresh lists the whole tree every 2.5 s. Merging it into the previous listing
// keeps the identity of everything that did not change, so components that compare by identity
// draw nothing when the library is unchanged.
import type { NotebookNode, NoteSummary } from "../records/backend";

const own = Object.prototype.hasOwnProperty;

/** Whether two listings hold the same values, compared without allocating: most ticks list an
 *  unchanged library, and on 10,000 notes the merge's maps and copies cost several times more. */
export function sameListing(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameListing(a[i], b[i])) return false;
    return true;
  }
  if (Array.isArray(b)) return false;
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  let keys = 0;
  for (const k in x) {
    if (!own.call(y, k) || !sameListing(x[k], y[k])) return false;
    keys++;
  }
  for (const _ in y) keys--;
  return keys === 0;
}

/** Whether two records hold the same keys with identical values (one level deep). */
export function sameRecord(a: object, b: object): boolean {
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => Object.prototype.hasOwnProperty.call(b, k) && (a as Record<string, unknown>)[k] === (b as Record<string, unknown>)[k]);
}

const sameList = <T>(a: readonly T[], b: readonly T[]) => a.length === b.length && a.every((x, i) => x === b[i]);

function mergeNotes(old: NoteSummary[], next: NoteSummary[]): NoteSummary[] {
  const byId = new Map(old.map((n) => [n.id, n]));
  const merged = next.map((n) => {
    const prev = byId.get(n.id);
    return prev && sameRecord(prev, n) ? prev : n;
  });
  return sameList(merged, old) ? old : merged;
}

function mergeNotebook(old: NotebookNode, next: NotebookNode): NotebookNode {
  const notes = mergeNotes(old.notes, next.notes);
  const children = mergeNotebookTrees(old.children, next.children);
  const merged = { ...next, notes, children };
  return sameRecord(old, merged) ? old : merged;
}

export function mergeNotebookTrees(old: NotebookNode[], next: NotebookNode[]): NotebookNode[] {
  const byId = new Map(old.map((nb) => [nb.id, nb]));
  const merged = next.map((nb) => {
    const prev = byId.get(nb.id);
    return prev ? mergeNotebook(prev, nb) : nb;
  });
  return sameList(merged, old) ? old : merged;
}
