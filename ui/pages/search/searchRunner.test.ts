import { afterEach, expect, test, vi } from "vitest";
import type { SearchHit } from "../../records/backend";
import { applyLanguage } from "../../i18n/language";
import { SearchRunner, hitCountText, type SearchView } from "./searchRunner";

afterEach(() => {
  vi.useRealTimers();
  applyLanguage("zh-CN");
});

test.each([
  ["zh-CN", 1, "1 篇笔记"],
  ["zh-CN", 499, "499 篇笔记"],
  ["zh-CN", 500, "500+ 篇笔记"],
  ["en", 1, "1 note"],
  ["en", 499, "499 notes"],
  ["en", 500, "500+ notes"],
])("in %s, %i hits are counted as %s", (language, count, shown) => {
  applyLanguage(language as "zh-CN" | "en");
  expect(hitCountText(count)).toBe(shown);
});

const hit = (path: string): SearchHit => ({ path, title: path, excerpt: "", line: 1 });

test("fast typing sends one search of the trimmed text 220 ms after the last change", async () => {
  vi.useFakeTimers();
  const search = vi.fn(async (q: string) => [hit(q)]);
  const views: SearchView[] = [];
  const runner = new SearchRunner(search, (v) => views.push(v));
  for (const t of ["p", "pl", "pla", "  plan "]) {
    runner.setText(t);
    vi.advanceTimersByTime(100);
  }
  expect(search).not.toHaveBeenCalled();
  expect(views.at(-1)).toMatchObject({ query: "plan", searching: true, hits: [] });
  await vi.advanceTimersByTimeAsync(120);
  expect(search.mock.calls).toEqual([["plan"]]);
  expect(views.at(-1)).toMatchObject({ query: "plan", searching: false, hits: [hit("plan")] });
});

test("an answer or a failure that arrives after the text changed is dropped", async () => {
  vi.useFakeTimers();
  const answers: Array<{ resolve: (h: SearchHit[]) => void; reject: (e: unknown) => void }> = [];
  const search = (_q: string) => new Promise<SearchHit[]>((resolve, reject) => answers.push({ resolve, reject }));
  const views: SearchView[] = [];
  const runner = new SearchRunner(search, (v) => views.push(v));
  runner.setText("old");
  await vi.advanceTimersByTimeAsync(220);
  runner.setText("new");
  await vi.advanceTimersByTimeAsync(220);
  answers[0].resolve([hit("old")]);
  answers[0].reject(new Error("late"));
  await vi.advanceTimersByTimeAsync(0);
  expect(views.at(-1)).toMatchObject({ query: "new", searching: true });
  answers[1].reject(new Error("无法搜索"));
  await vi.advanceTimersByTimeAsync(0);
  expect(views.at(-1)).toMatchObject({ query: "new", searching: false, error: new Error("无法搜索") });
  runner.setText("   ");
  expect(views.at(-1)).toMatchObject({ query: "", searching: false, hits: [], error: null });
});
