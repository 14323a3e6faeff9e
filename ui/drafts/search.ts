// Search results as the user sees the notes: a note with unsaved edits is matched by its draft.
import { lastSegment } from "../rules/paths";
import type { SearchHit } from "../services/types";
import type { DraftEntry } from "./DraftStore";

export const SEARCH_LIMIT = 500;
// As the back end cuts a saved note's excerpt: in code points, from a little before the match.
const EXCERPT_LENGTH = 150;
const BEFORE_MATCH = 35;
const cut = (line: string, start: number) => Array.from(line).slice(start, start + EXCERPT_LENGTH).join("");

/** The first line holding the query (lower-cased already), with its excerpt. */
function firstMatch(lines: readonly string[], q: string): { index: number; excerpt: string } | null {
  for (let index = 0; index < lines.length; index++) {
    const lowered = lines[index].toLocaleLowerCase();
    const at = lowered.indexOf(q);
    if (at < 0) continue;
    const start = Math.max(0, Array.from(lowered.slice(0, at)).length - BEFORE_MATCH);
    return { index, excerpt: cut(lines[index], start) };
  }
  return null;
}

export function mergeDraftHits(
  query: string,
  backendHits: readonly SearchHit[],
  entries: ReadonlyArray<Readonly<DraftEntry>>,
): SearchHit[] {
  const byPath = new Map(backendHits.map((hit) => [hit.path, hit]));
  const q = query.trim().toLocaleLowerCase();
  const draftHits: SearchHit[] = [];
  for (const entry of entries) {
    if (entry.draft === entry.base) continue;
    byPath.delete(entry.path);
    // An empty query finds nothing, as in the back end.
    if (q === "") continue;
    const lines = entry.draft.split("\n");
    const match = firstMatch(lines, q);
    if (!match && !entry.path.toLocaleLowerCase().includes(q)) continue;
    draftHits.push({
      path: entry.path,
      title: lastSegment(entry.path),
      line: (match?.index ?? 0) + 1,
      excerpt: match?.excerpt ?? cut(lines[0], 0),
    });
  }
  return [...byPath.values(), ...draftHits].slice(0, SEARCH_LIMIT);
}
