// @vitest-environment jsdom
import { afterEach, beforeAll, expect, test, vi } from "vitest";
import { findCodeLanguage } from "../editor/parse";
import { allWithProgress, exportNotePdf, preparePdfDocument, withTimeout, type PdfPageDeps } from "./printPage";

// jsdom loads no fonts and no images: every font is ready, and an image has loaded, with a
// size, unless its address names "missing".
beforeAll(() => {
  Object.defineProperty(document, "fonts", { value: { forEach() {}, ready: Promise.resolve() }, configurable: true });
  Object.defineProperty(HTMLImageElement.prototype, "complete", { get: () => true, configurable: true });
  Object.defineProperty(HTMLImageElement.prototype, "naturalWidth", {
    get(this: HTMLImageElement) {
      return this.src.includes("missing") ? 0 : 640;
    },
    configurable: true,
  });
});
afterEach(() => {
  document.body.innerHTML = "";
  document.body.className = "";
});

function deps(source: string, invoke: PdfPageDeps["invoke"] = async () => null): PdfPageDeps & { calls: string[] } {
  const calls: string[] = [];
  return {
    calls,
    flushDrafts: async () => void calls.push("flush"),
    openNote: async (path) => (calls.push("open " + path), source),
    libraryRootPath: async () => "/lib",
    invoke: (command, args) => (calls.push(command), invoke(command, args)),
    localFileUrl: (p) => "quorin-file://localhost" + p,
    editorFontSize: () => 13,
  };
}

const staged = () => ({
  host: document.querySelector(".jqv-pdf-host"),
  printing: document.body.classList.contains("jqv-printing"),
});

test("staging shows the status over the window, then marks the page ready to print", async () => {
  const cleanup = await preparePdfDocument("# Title\n\n![p](a.png)", "Work/Plan", "/lib", deps(""));
  const doc = document.querySelector(".jqv-pdf-host > .jqv-pdf-document") as HTMLElement;
  expect(doc.className).toBe("jqv-pdf-document jqv-pdf-ready");
  expect(doc.style.fontSize).toBe("15px");
  expect(document.querySelector(".jqv-pdf-status")!.getAttribute("role")).toBe("status");
  expect(doc.querySelector("img")!.getAttribute("src")).toBe("quorin-file://localhost/lib/Work/Plan/a.png");
  expect(staged().printing).toBe(true);
  await expect(preparePdfDocument("x", null, null, deps(""))).rejects.toThrow("正在导出 PDF，请稍候");
  cleanup();
  expect(staged()).toEqual({ host: null, printing: false });
  (await preparePdfDocument("again", null, null, deps("")))();
});

test("the languages loaded before the note renders are those its code blocks print in", async () => {
  const js = findCodeLanguage("js")!;
  const load = js.load.bind(js);
  const loads: boolean[] = []; // whether the note had rendered at each load of JavaScript
  const spy = vi.spyOn(js, "load").mockImplementation(() => (loads.push(document.querySelector(".jq-md-codeblock") !== null), load()));
  try {
    (await preparePdfDocument("```js{1,3}\nlet a;\n```", null, null, deps("")))();
    expect(loads).toEqual([]);
    (await preparePdfDocument("```js app.js\nlet a;\n```", null, null, deps("")))();
    expect(loads[0]).toBe(false);
  } finally {
    spy.mockRestore();
  }
});

test("a link click during staging does not navigate", async () => {
  const cleanup = await preparePdfDocument("[site](https://example.org)", null, null, deps(""));
  const a = document.querySelector(".jqv-pdf-document a") as HTMLAnchorElement;
  expect(a.getAttribute("href")).toBe("https://example.org");
  const click = new MouseEvent("click", { bubbles: true, cancelable: true });
  a.dispatchEvent(click);
  expect(click.defaultPrevented).toBe(true);
  cleanup();
});

test("an image that cannot load fails the run with its alt text and sends nothing", async () => {
  const d = deps("ok ![](fine.png)\n![Floor plan|300](missing.png)");
  await expect(exportNotePdf("Work/Plan", "/out/Plan.pdf", d)).rejects.toThrow("图片无法加载，未生成 PDF：Floor plan");
  expect(d.calls).toEqual(["flush", "open Work/Plan"]);
  expect(staged()).toEqual({ host: null, printing: false });
});

test("a failed save exports nothing", async () => {
  const d = deps("text");
  d.flushDrafts = async () => {
    throw new Error("笔记已在磁盘上被修改");
  };
  await expect(exportNotePdf("Work/Plan", "/out/Plan.pdf", d)).rejects.toThrow("笔记已在磁盘上被修改");
  expect(d.calls).toEqual([]);
  expect(staged().host).toBeNull();
});

test("while save_pdf runs the title is the note's name; afterwards it is back, also on failure", async () => {
  document.title = "QuorinNoteEditor";
  const seen: string[] = [];
  const ok = deps("text", async () => void seen.push(document.title));
  expect(await exportNotePdf("Work/Plan", "/out/Plan.pdf", ok)).toEqual({ path: "/out/Plan.pdf", noteCount: 1 });
  const busy = deps("text", async () => {
    seen.push(document.title + (staged().printing ? " printing" : ""));
    throw new Error("另一个窗口正在导出 PDF，请稍后重试");
  });
  await expect(exportNotePdf("Plan", "/out/b.pdf", busy)).rejects.toThrow("另一个窗口正在导出 PDF，请稍后重试");
  expect(seen).toEqual(["Plan", "Plan printing"]);
  expect(document.title).toBe("QuorinNoteEditor");
  expect(staged()).toEqual({ host: null, printing: false });
});

test("a bounded wait fails with its own text, and the work's own failure passes through", async () => {
  vi.useFakeTimers();
  const slow = withTimeout(new Promise(() => {}), "代码高亮加载超时");
  vi.advanceTimersByTime(20_000);
  await expect(slow).rejects.toThrow("代码高亮加载超时");
  vi.useRealTimers();
  await expect(withTimeout(Promise.reject(new Error("offline")), "代码高亮加载超时")).rejects.toThrow("offline");
});

test("the image wait runs out only after 20 s without progress; a failure ends it at once", async () => {
  vi.useFakeTimers();
  const later = (ms: number) => new Promise((r) => setTimeout(r, ms));
  // Three loads 15 s apart: 45 s in all, never 20 s without one finishing.
  const steady = allWithProgress([later(15_000), later(30_000), later(45_000)], "图片加载超时");
  await vi.advanceTimersByTimeAsync(45_000);
  await expect(steady).resolves.toHaveLength(3);
  const stalled = allWithProgress([later(5_000), new Promise(() => {})], "图片加载超时");
  const stalledFailure = expect(stalled).rejects.toThrow("图片加载超时");
  await vi.advanceTimersByTimeAsync(25_000);
  await stalledFailure;
  const broken = allWithProgress([new Promise(() => {}), Promise.reject(new Error("图片无法加载，未生成 PDF：a"))], "图片加载超时");
  await expect(broken).rejects.toThrow("图片无法加载，未生成 PDF：a");
  vi.useRealTimers();
});
