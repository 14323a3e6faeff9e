// Full-text search results floating over every page while the search box holds text.
import { memo, useEffect, useMemo, useState } from "react";
import { Search, X } from "lucide-react";
import type { SearchHit } from "../../records/backend";
import { translate, translateError } from "../../i18n/translate";
import { useLanguage } from "../../i18n/useLanguage";
import { samePage } from "../../app/pageRef";
import { useAppState, useServices, useStore } from "../../app/context";
import type { AppStore } from "../../app/AppStore";
import { SearchRunner, hitCountText, type SearchView } from "./searchRunner";

// Drawn once: the panel draws again with every key typed in the search box.
const ResultsHead = memo(function ResultsHead({ store }: { store: AppStore }) {
  return (
    <div className="jqv-search-results__head">
      <Search size={15} aria-hidden />
      <span>{translate("搜索结果")}</span>
      <button type="button" aria-label={translate("关闭搜索")} title={translate("关闭搜索")} onClick={() => store.setSearchText("")}>
        <X size={16} aria-hidden />
      </button>
    </div>
  );
});

export function SearchResults() {
  useLanguage();
  const { api } = useServices();
  const store = useStore();
  const text = useAppState((s) => s.searchText);
  const [view, setView] = useState<SearchView>({ query: "", searching: false, hits: [], error: null });
  // A search that follows one still waiting shows the same line: keep the view, draw nothing.
  const runner = useMemo(
    () =>
      new SearchRunner(
        (q) => api.searchNotes(q),
        (next) => setView((prev) => (prev.searching && next.searching ? prev : next)),
      ),
    [api],
  );
  useEffect(() => () => runner.dispose(), [runner]);
  useEffect(() => runner.setText(text), [runner, text]);

  if (!text.trim()) return null;

  const choose = async (hit: SearchHit) => {
    store.reveal.fill(hit.path, hit.line);
    await store.select({ note: hit.path });
    if (samePage(store.getState().selected, { note: hit.path })) {
      store.setSearchText("");
      store.reveal.fill(hit.path, hit.line);
    }
  };

  let body;
  if (view.searching || view.query !== text.trim()) body = <p className="jq-muted">{translate("搜索中…")}</p>;
  else if (view.error !== null)
    body = (
      <p className="jq-error" role="alert">
        {translateError(view.error)}
      </p>
    );
  else if (view.hits.length > 0)
    body = (
      <>
        <p className="jq-muted">{hitCountText(view.hits.length)}</p>
        <ul>
          {view.hits.map((hit) => (
            <li key={`${hit.path}:${hit.line}`}>
              <button type="button" onClick={() => void choose(hit)}>
                <strong>{hit.title}</strong>
                <small>
                  {hit.path} · {translate("第 {0} 行", hit.line)}
                </small>
                <span>{hit.excerpt}</span>
              </button>
            </li>
          ))}
        </ul>
      </>
    );
  else body = <p className="jq-muted">{translate("没有匹配的笔记")}</p>;

  return (
    <section className="jqv-search-results" aria-label={translate("全文搜索结果")}>
      <ResultsHead store={store} />
      {body}
    </section>
  );
}
