// The periodic refresh lists the whole tree every 2.5 s. Merging it into the previous listing
// keeps the identity of everything that did not change, so components that compare by identity
// draw nothing when the library is unchanged.
import type { NotebookNode, NoteSummary } from "../services/types";

function sameRecord(a: object, b: object): boolean {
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
