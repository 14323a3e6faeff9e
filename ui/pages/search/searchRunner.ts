// The search behind the results panel: one search 220 ms after the last change of the text, and
// an answer that arrives after the text changed again is dropped.
import type { SearchHit } from "../../records/backend";
import { translate } from "../../i18n/translate";

const SEARCH_DELAY_MS = 220;

/** The back end returns at most this many hits; a full answer may have cut some off. */
const SEARCH_HIT_LIMIT = 500;

/** The count line: a full answer counts as "500+", which takes the plural in both languages. */
export const hitCountText = (count: number) => translate("{0} 篇笔记", count === SEARCH_HIT_LIMIT ? `${count}+` : count);

export interface SearchView {
  query: string;
  searching: boolean;
  hits: SearchHit[];
  error: unknown;
}

const IDLE: SearchView = { query: "", searching: false, hits: [], error: null };

export class SearchRunner {
  private view: SearchView = IDLE;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private generation = 0;

  constructor(
    private readonly search: (query: string) => Promise<SearchHit[]>,
    private readonly onChange: (view: SearchView) => void,
  ) {}

  private show(view: SearchView): void {
    this.view = view;
    this.onChange(view);
  }

  setText(text: string): void {
    const query = text.trim();
    if (query === this.view.query) return;
    clearTimeout(this.timer);
    const generation = ++this.generation;
    this.show({ query, searching: query !== "", hits: [], error: null });
    if (!query) return;
    this.timer = setTimeout(() => {
      this.search(query).then(
        (hits) => generation === this.generation && this.show({ query, searching: false, hits, error: null }),
        (error: unknown) => generation === this.generation && this.show({ query, searching: false, hits: [], error }),
      );
    }, SEARCH_DELAY_MS);
  }

  dispose(): void {
    clearTimeout(this.timer);
    this.generation++;
  }
}
