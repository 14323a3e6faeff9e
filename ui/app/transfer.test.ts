import { afterEach, expect, test, vi } from "vitest";
import type { TransferResult } from "../records/backend";
import { missingImagesNote, runTransfer, TransferRunner, transferStamp, type TransferDeps } from "./transfer";

afterEach(() => vi.useRealTimers());

function deps(answers: { open?: string | string[] | null; save?: string | null; confirm?: boolean; canExportPdf?: boolean } = {}) {
  const transferLibrary = vi.fn(async (_op: string, paths: string[]): Promise<TransferResult> => ({ path: paths[0], noteCount: 2 }));
  const open = vi.fn(async () => answers.open ?? null);
  const save = vi.fn(async () => answers.save ?? null);
  const confirm = vi.fn(async () => answers.confirm ?? false);
  const exportPdf = vi.fn(async (_note: string, destination: string): Promise<TransferResult> => ({ path: destination, noteCount: 1 }));
  const d = {
    api: { transferLibrary, dialogs: { open, save }, canExportPdf: () => answers.canExportPdf ?? true },
    confirm,
    now: () => new Date("2026-03-05T14:07:09.123Z"),
    exportPdf,
  } as unknown as TransferDeps;
  return { d, transferLibrary, open, save, confirm, exportPdf };
}

test("the proposed names carry the UTC time with '-' for ':'", async () => {
  expect(transferStamp(new Date("2026-03-05T14:07:09.999Z"))).toBe("2026-03-05T14-07-09");
  const backup = deps({ save: "/tmp/b.jqvbackup" });
  await runTransfer(backup.d, "backup");
  expect(backup.save.mock.calls[0]).toEqual([expect.objectContaining({ defaultPath: "QuorinNoteEditor-2026-03-05T14-07-09.jqvbackup" })]);
  expect(backup.transferLibrary).toHaveBeenCalledWith("backup", ["/tmp/b.jqvbackup"], null);
  const exp = deps({ save: "/tmp/out" });
  await runTransfer(exp.d, "export-note", "Work/Plan");
  expect(exp.save.mock.calls[0]).toEqual([expect.objectContaining({ defaultPath: "Plan-2026-03-05T14-07-09" })]);
  expect(exp.transferLibrary).toHaveBeenCalledWith("export-note", ["/tmp/out", "Work/Plan"], null);
});

test("imports go into the target; missing targets and notes fail before any dialog", async () => {
  const files = deps({ open: ["/a.md", "/b.md"] });
  await runTransfer(files.d, "files", null, "Work");
  expect(files.open.mock.calls[0]).toEqual([expect.objectContaining({ multiple: true, directory: false })]);
  expect(files.transferLibrary).toHaveBeenCalledWith("import", ["/a.md", "/b.md"], "Work");
  const folder = deps({ open: "/dir" });
  await runTransfer(folder.d, "folder", null, "Work");
  expect(folder.transferLibrary).toHaveBeenCalledWith("import", ["/dir"], "Work");

  const none = deps({ open: "/x.md" });
  await expect(runTransfer(none.d, "files", null, null)).rejects.toThrow("请先打开要导入到的笔记本");
  await expect(runTransfer(none.d, "export-note", null)).rejects.toThrow("未选择笔记");
  expect(none.open).not.toHaveBeenCalled();
});

test.each([
  ["a cancelled open dialog", "files" as const, {}],
  ["a cancelled save dialog", "backup" as const, {}],
  ["a declined restore", "restore" as const, { open: "/b.jqvbackup", confirm: false }],
])("%s sends nothing and resolves null", async (_name, kind, answers) => {
  const t = deps(answers);
  expect(await runTransfer(t.d, kind, null, "Work")).toBeNull();
  expect(t.transferLibrary).not.toHaveBeenCalled();
});

test("a confirmed restore sends the chosen file", async () => {
  const t = deps({ open: "/b.jqvbackup", confirm: true });
  await runTransfer(t.d, "restore");
  expect(t.confirm).toHaveBeenCalledOnce();
  expect(t.transferLibrary).toHaveBeenCalledWith("restore", ["/b.jqvbackup"], null);
});

test.each([
  ["/out/report", "/out/report.pdf"],
  ["/out/X.PDF", "/out/X.PDF"],
  ["/out/a.Pdf", "/out/a.Pdf"],
  ["/out/a.pdf.txt", "/out/a.pdf.txt.pdf"],
])("a PDF chosen as %j is exported to %j", async (chosen, sent) => {
  const t = deps({ save: chosen });
  expect(await runTransfer(t.d, "pdf", "Work/Plan")).toEqual({ path: sent, noteCount: 1 });
  expect(t.save.mock.calls[0]).toEqual([{ title: "导出当前笔记为 PDF", defaultPath: "Plan.pdf", filters: [{ name: "PDF", extensions: ["pdf"] }] }]);
  expect(t.exportPdf).toHaveBeenCalledWith("Work/Plan", sent);
  expect(t.transferLibrary).not.toHaveBeenCalled();
});

test("a PDF without a note, outside the shell or with the dialog cancelled exports nothing", async () => {
  await expect(runTransfer(deps({ save: "/x" }).d, "pdf", null)).rejects.toThrow("未选择笔记");
  const outside = deps({ save: "/x", canExportPdf: false });
  await expect(runTransfer(outside.d, "pdf", "Work/Plan")).rejects.toThrow("直接导出 PDF 目前仅支持 macOS 和 Windows，请先导出 Markdown");
  expect(outside.save).not.toHaveBeenCalled();
  const cancelled = deps({ save: null });
  expect(await runTransfer(cancelled.d, "pdf", "Work/Plan")).toBeNull();
  expect(cancelled.exportPdf).not.toHaveBeenCalled();
});

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

test("runner: a second run while busy is ignored; the message lives 5 s after the run", async () => {
  vi.useFakeTimers();
  const pending = deferred<TransferResult | null>();
  const start = vi.fn(() => pending.promise);
  const refresh = vi.fn(async () => {});
  const runner = new TransferRunner(start, refresh);
  const first = runner.run("files", "Work");
  void runner.run("files", "Work");
  expect(start).toHaveBeenCalledOnce();
  expect(runner.snapshot()).toEqual({ busy: true, message: "", error: "" });
  pending.resolve({ path: "Work", noteCount: 1 });
  await first;
  expect(refresh).toHaveBeenCalledOnce();
  expect(runner.snapshot()).toEqual({ busy: false, message: "已导入 1 篇笔记到「Work」", error: "" });
  vi.advanceTimersByTime(4999);
  expect(runner.snapshot().message).not.toBe("");
  vi.advanceTimersByTime(1);
  expect(runner.snapshot().message).toBe("");
});

test("runner: an import that kept links to missing images names the first ones and the count, and the note stays", async () => {
  vi.useFakeTimers();
  const result: TransferResult = {
    path: "Work",
    noteCount: 1059,
    missingImages: [
      { file: "2019/trip.md", image: "moon.jpg" },
      { file: "2020/a.md", image: "img/x.png" },
    ],
    missingImageCount: 4,
  };
  const runner = new TransferRunner(
    async () => result,
    async () => {},
  );
  await runner.run("folder", "Work");
  expect(runner.snapshot().message).toBe(
    "已导入 1059 篇笔记到「Work」 · 4 处图片链接指向不存在的图片，已按原样保留：2019/trip.md → moon.jpg, 2020/a.md → img/x.png, …",
  );
  vi.advanceTimersByTime(60_000);
  expect(runner.snapshot().message).not.toBe("");
  expect(missingImagesNote({ path: "W", noteCount: 1 })).toBe("");
  vi.useRealTimers();
});

test("runner: a cancel ends quietly, a failure stays until the next run", async () => {
  let next: () => Promise<TransferResult | null> = async () => null;
  const refresh = vi.fn(async () => {});
  const runner = new TransferRunner(() => next(), refresh);
  await runner.run("backup");
  expect(runner.snapshot()).toEqual({ busy: false, message: "", error: "" });
  expect(refresh).not.toHaveBeenCalled();
  next = async () => {
    throw new Error("备份数据损坏");
  };
  await runner.run("restore");
  expect(runner.snapshot()).toEqual({ busy: false, message: "", error: "备份数据损坏" });
  next = async () => ({ path: "/b.jqvbackup", noteCount: 3 });
  await runner.run("backup");
  expect(runner.snapshot()).toEqual({ busy: false, message: "已完成，3 篇笔记 · /b.jqvbackup", error: "" });
});
