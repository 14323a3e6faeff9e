// Search results as the user sees the notes: a note with unsaved edits is matched by its draft.
import { lastSegment } from "../rules/paths";
import type { SearchHit } from "../records/backend";
import type { DraftEntry } from "./DraftStore";

const SEARCH_LIMIT = 500;
const EXCERPT_LENGTH = 150;

export function mergeDraftHits(query: string, backendHits: readonly SearchHit[], entries: ReadonlyArray<Readonly<DraftEntry>>): SearchHit[] {
  const byPath = new Map(backendHits.map((hit) => [hit.path, hit]));
  const q = query.trim().toLocaleLowerCase();
  const draftHits: SearchHit[] = [];
  for (const entry of entries) {
    if (entry.draft === entry.base) continue;
    byPath.delete(entry.path);
    // An empty query finds nothing, as in the back end.
    if (q === "") continue;
    const lines = entry.draft.split("\n");
    const i = lines.findIndex((line) => line.toLocaleLowerCase().includes(q));
    if (i < 0 && !entry.path.toLocaleLowerCase().includes(q)) continue;
    draftHits.push({
      path: entry.path,
      title: lastSegment(entry.path),
      line: Math.max(0, i) + 1,
      excerpt: lines[Math.max(0, i)].slice(0, EXCERPT_LENGTH),
    });
  }
  return [...byPath.values(), ...draftHits].slice(0, SEARCH_LIMIT);
}
