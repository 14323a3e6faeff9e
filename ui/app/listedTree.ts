// The periodic refresh asks list_notebooks only for the notebooks read since the version of the
// tree held here, so on a large library an unchanged refresh costs a few bytes and a change costs
// what it touched, where the whole listing (megabytes at 100,000 notes) travelled and was parsed
// every time. A node whose notebook and subtree did not change keeps its identity, and so do
// unchanged notes of a changed notebook: components that compare by identity draw nothing for them.
import type { ChangedNotebook, ListingChanges, NotebookNode, NoteSummary } from "../records/backend";
import { sameRecord } from "./sameRecord";

const sameList = <T>(a: readonly T[], b: readonly T[]) => a.length === b.length && a.every((x, i) => x === b[i]);

function keepNotes(old: readonly NoteSummary[], next: NoteSummary[]): NoteSummary[] {
  const byId = new Map(old.map((n) => [n.id, n]));
  const kept = next.map((n) => {
    const prev = byId.get(n.id);
    return prev && sameRecord(prev, n) ? prev : n;
  });
  return sameList(kept, old) ? (old as NoteSummary[]) : kept;
}

function indexTree(tree: readonly NotebookNode[], into = new Map<string, NotebookNode>()): Map<string, NotebookNode> {
  for (const node of tree) {
    into.set(node.id, node);
    indexTree(node.children, into);
  }
  return into;
}

export class ListedTree {
  /** The version of what is held: the next refresh asks for what changed since ("" asks for all). */
  version = "";
  private records = new Map<string, ChangedNotebook>();
  private nodes = new Map<string, NotebookNode>();
  private tree: NotebookNode[] = [];

  /** The tree after these changes. `shown` is the tree the page shows now: its nodes keep their
   *  identity where they did not change (a first screen's, say, or this tree's own). A change that
   *  names a notebook it does not give leaves everything to be listed afresh next time. */
  apply(changes: ListingChanges, shown: readonly NotebookNode[]): NotebookNode[] {
    // Nearly every refresh: nothing changed, and nothing is built or allocated.
    const unchanged =
      !changes.full &&
      changes.notebooks.length === 0 &&
      shown === this.tree &&
      sameList(
        changes.top,
        this.tree.map((nb) => nb.id),
      );
    if (unchanged) {
      this.version = changes.version;
      return this.tree;
    }
    const previous = shown === this.tree ? this.nodes : indexTree(shown);
    const records = changes.full ? new Map<string, ChangedNotebook>() : this.records;
    const changed = new Set<string>();
    for (const record of changes.notebooks) {
      records.set(record.id, record);
      changed.add(record.id);
    }
    const nodes = new Map<string, NotebookNode>();
    const reached = new Map<string, ChangedNotebook>();
    const build = (id: string, parent: string | null): NotebookNode => {
      const record = records.get(id);
      // Ids grow by a segment at each level, so a well-formed answer can never loop.
      if (!record || (parent !== null && !id.startsWith(parent + "/"))) {
        this.version = "";
        throw new Error(`the tree's changes name a notebook they do not give: ${id}`);
      }
      reached.set(id, record);
      const children = record.children.map((child) => build(child, id));
      const prev = previous.get(id);
      let node: NotebookNode;
      if (prev && !changed.has(id) && sameList(children, prev.children)) {
        node = prev;
      } else {
        const { children: _ids, notes, ...fields } = record;
        // Each note's notebook path, parsed as a string of its own, is the notebook's id: held
        // once instead (at 100,000 notes, megabytes).
        for (const note of notes) if (note.notebookPath === id) note.notebookPath = id;
        const next: NotebookNode = {
          ...fields,
          notes: prev ? keepNotes(prev.notes, notes) : notes,
          children: prev && sameList(children, prev.children) ? prev.children : children,
        };
        node = prev && sameRecord(prev, next) ? prev : next;
        // The notes kept from before are equal to the record's: the record holds them too, so
        // each note is held once (at 100,000 notes, tens of MiB).
        if (node.notes !== notes) reached.set(id, { ...record, notes: node.notes });
      }
      nodes.set(id, node);
      return node;
    };
    const top = changes.top.map((id) => build(id, null));
    // What no listed parent names any more is gone.
    this.records = reached;
    this.nodes = nodes;
    this.version = changes.version;
    this.tree = sameList(top, shown) ? (shown as NotebookNode[]) : top;
    return this.tree;
  }
}
