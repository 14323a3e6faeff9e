// The labels that the link reference definitions of a note define. The grammar makes a
// `Link` of every bracketed text, as it cannot know the definitions while it parses; a
// bracketed text without an inline destination is a link only when a definition anywhere in
// the note resolves its label ("[optional]" and "array[0]" stay text).
import type { Text } from "@codemirror/state";
import type { SyntaxNodeRef, Tree } from "@lezer/common";
import { chunkGroups } from "./chunkedParser";
import { blockContainers } from "./blockContainers";

/** A label as definitions and references match it: trimmed, inner white space as one space,
 *  case folded. */
export function normalizeLabel(label: string): string {
  return label.trim().replace(/\s+/g, " ").toLowerCase().toUpperCase();
}

// A chunk of a long note keeps its text while it is reused, so its labels are read once.
const chunkLabels = new WeakMap<Tree, string[]>();

function labelsIn(tree: Tree, read: (from: number, to: number) => string): string[] {
  const out: string[] = [];
  tree.iterate({
    enter: (node) => {
      if (node.name === "LinkReference") {
        const label = node.node.getChild("LinkLabel");
        if (label && label.to - label.from > 2) out.push(normalizeLabel(read(label.from + 1, label.to - 1)));
        return false;
      }
      return blockContainers.has(node.name);
    },
  });
  return out;
}

// And a group of chunks that an edit left alone keeps its chunks' labels, so a key reads the
// labels of the group it changed, not of every chunk of the note.
const groupLabels = new WeakMap<object, string[]>();

/** Every label that a definition in the tree defines. */
export function definedLabels(tree: Tree, doc: Text): ReadonlySet<string> {
  const groups = chunkGroups(tree);
  if (!groups) return new Set(labelsIn(tree, (f, t) => doc.sliceString(f, t)));
  const out = new Set<string>();
  for (const group of groups) {
    let labels = groupLabels.get(group.key);
    if (!labels) {
      labels = [];
      for (const c of group.chunks()) {
        let own = chunkLabels.get(c.tree);
        if (!own) chunkLabels.set(c.tree, (own = labelsIn(c.tree, (f, t) => doc.sliceString(c.from + f, c.from + t))));
        labels.push(...own);
      }
      groupLabels.set(group.key, labels);
    }
    for (const l of labels) out.add(l);
  }
  return out;
}

export function sameLabels(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  if (a.size !== b.size) return false;
  for (const l of a) if (!b.has(l)) return false;
  return true;
}

/** Whether a `Link` node is a link: an inline link (with a destination in parentheses, maybe
 *  empty) or a reference whose label is defined. */
export function isLink(node: SyntaxNodeRef, doc: Text, labels: ReadonlySet<string>): boolean {
  const marks = node.node.getChildren("LinkMark");
  if (marks.some((m) => doc.sliceString(m.from, m.to) === "(")) return true;
  if (!labels.size) return false;
  const label = node.node.getChild("LinkLabel");
  const text =
    label && label.to - label.from > 2
      ? doc.sliceString(label.from + 1, label.to - 1)
      : doc.sliceString(node.from + 1, marks.length > 1 ? marks[1].from : node.to - 1);
  return labels.has(normalizeLabel(text));
}
