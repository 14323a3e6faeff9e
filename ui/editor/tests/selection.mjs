// The selection written into a test's text: "|" a cursor, "«" and "»" a range. Plain JavaScript,
// so the unit tests and the browser tests' node driver read the same notation.

/** The text without the marks, and the selection they stood for (no marks: the start). */
export function parseSelection(marked) {
  const a = marked.indexOf("«");
  if (a >= 0) return { doc: marked.replace("«", "").replace("»", ""), anchor: a, head: marked.indexOf("»") - 1 };
  const cursor = marked.indexOf("|");
  if (cursor >= 0) return { doc: marked.replace("|", ""), anchor: cursor, head: cursor };
  return { doc: marked, anchor: 0, head: 0 };
}

/** The text with its selection written in. */
export function markSelection(doc, anchor, head) {
  const from = Math.min(anchor, head);
  const to = Math.max(anchor, head);
  if (from === to) return doc.slice(0, from) + "|" + doc.slice(from);
  return doc.slice(0, from) + "«" + doc.slice(from, to) + "»" + doc.slice(to);
}
