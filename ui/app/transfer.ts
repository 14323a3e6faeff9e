// The library's file transfers: one action at a time per place that offers them. The native
// dialogs pick the files, a restore is confirmed, and transfer_library saves the drafts first.
import { useEffect, useMemo, useSyncExternalStore } from "react";
import type { BackendApiType } from "../services";
import type { TransferResult } from "../records/backend";
import { translate, translateError } from "../i18n/translate";
import type { NoteTransfer } from "./slots";
import { useServices } from "./services";

type TransferKind = "files" | "folder" | "restore" | "backup" | "export-note" | "pdf";

export interface TransferDeps {
  api: Pick<BackendApiType, "transferLibrary" | "dialogs" | "canExportPdf">;
  confirm: (message: string) => Promise<boolean>;
  now?: () => Date;
  /** The PDF run of a note to a destination; loads the printable page on first use. */
  exportPdf?: (notePath: string, destination: string) => Promise<TransferResult>;
}

const BACKUP_FILTER = () => [{ name: translate("QuorinNoteEditor 备份"), extensions: ["jqvbackup"] }];

/** The current UTC time as a file-name stamp: 2026-03-05T14-07-09. */
export function transferStamp(now: Date): string {
  return now.toISOString().slice(0, 19).replace(/:/g, "-");
}

const lastSegment = (path: string) => path.slice(path.lastIndexOf("/") + 1);

/** A PDF destination as sent: ".pdf" appended unless it already ends so, in any letter case. */
function pdfDestination(chosen: string): string {
  return /\.pdf$/i.test(chosen) ? chosen : chosen + ".pdf";
}

/** The PDF run over the page's services; the printable page is its own chunk. */
function pdfExporter(api: BackendApiType, editorFontSize: () => number) {
  return async (notePath: string, destination: string): Promise<TransferResult> => {
    const { exportNotePdf } = await import("../pdf/printPage");
    return exportNotePdf(notePath, destination, {
      flushDrafts: () => api.flushDrafts(),
      openNote: (path) => api.openNote(path),
      libraryRootPath: () => api.libraryRootPath(),
      invoke: (command, args) => api.invoke(command, args),
      localFileUrl: (path) => api.toLocalFileUrl(path),
      editorFontSize,
    });
  };
}

/** Resolves null when a dialog or the restore confirmation was declined. */
export async function runTransfer(deps: TransferDeps, kind: TransferKind, notePath?: string | null, target?: string | null): Promise<TransferResult | null> {
  const { api } = deps;
  if ((kind === "files" || kind === "folder") && !target) throw new Error(translate("请先打开要导入到的笔记本"));
  if ((kind === "export-note" || kind === "pdf") && !notePath) throw new Error(translate("未选择笔记"));
  if (kind === "pdf") {
    if (!api.canExportPdf() || !deps.exportPdf) throw new Error(translate("直接导出 PDF 目前仅支持 macOS 和 Windows，请先导出 Markdown"));
    const chosen = await api.dialogs.save({
      title: translate("导出当前笔记为 PDF"),
      defaultPath: lastSegment(notePath!) + ".pdf",
      filters: [{ name: "PDF", extensions: ["pdf"] }],
    });
    if (!chosen) return null;
    return deps.exportPdf(notePath!, pdfDestination(chosen));
  }
  const stamp = transferStamp((deps.now ?? (() => new Date()))());
  let paths: string[];
  if (kind === "files" || kind === "folder" || kind === "restore") {
    const chosen = await api.dialogs.open({
      title: kind === "restore" ? translate("恢复笔记库备份") : translate("导入 Markdown 到「{0}」", target),
      directory: kind === "folder",
      multiple: kind === "files",
      filters: kind === "restore" ? BACKUP_FILTER() : kind === "files" ? [{ name: "Markdown", extensions: ["md", "markdown"] }] : undefined,
    });
    if (chosen === null || (Array.isArray(chosen) && chosen.length === 0)) return null;
    paths = Array.isArray(chosen) ? chosen : [chosen];
  } else {
    const destination = await api.dialogs.save(
      kind === "backup"
        ? { title: translate("备份笔记库"), defaultPath: `QuorinNoteEditor-${stamp}.jqvbackup`, filters: BACKUP_FILTER() }
        : { title: translate("导出当前笔记为 Markdown 文件夹（含图片）"), defaultPath: `${lastSegment(notePath!)}-${stamp}` },
    );
    if (!destination) return null;
    paths = kind === "backup" ? [destination] : [destination, notePath!];
  }
  if (kind === "restore" && !(await deps.confirm(translate("将备份恢复到新的笔记本分组，并恢复其中的回收站条目；现有笔记不会覆盖。继续？")))) {
    return null;
  }
  if (kind === "files" || kind === "folder") return api.transferLibrary("import", paths, target);
  return api.transferLibrary(kind, paths, null);
}

interface TransferStatus {
  busy: boolean;
  message: string;
  error: string;
}

const MESSAGE_LIFETIME_MS = 5000;

/** What an import says of the links it kept because their images are not there: how many,
 *  and the first few as "file → link"; empty when there are none. */
export function missingImagesNote(result: TransferResult): string {
  const listed = result.missingImages ?? [];
  const count = Math.max(result.missingImageCount ?? 0, listed.length);
  if (count === 0) return "";
  const shown = listed.map((m) => `${m.file} → ${m.image}`).join(", ") + (count > listed.length ? ", …" : "");
  return translate("{0} 处图片链接指向不存在的图片，已按原样保留：{1}", count, shown);
}

/** A place's runner without React: the guard, the status and the message's 5 s life. */
export class TransferRunner {
  private status: TransferStatus = { busy: false, message: "", error: "" };
  private running = false;
  private messageTimer: ReturnType<typeof setTimeout> | undefined;
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly start: (kind: TransferKind, target: string | null | undefined) => Promise<TransferResult | null>,
    private readonly refresh: () => Promise<void>,
  ) {}

  snapshot = (): TransferStatus => this.status;

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  private set(patch: Partial<TransferStatus>): void {
    this.status = { ...this.status, ...patch };
    for (const l of [...this.listeners]) l();
  }

  /** Never rejects; a second run while one is going is ignored. */
  run = async (kind: TransferKind, target?: string | null): Promise<void> => {
    if (this.running) return;
    this.running = true;
    clearTimeout(this.messageTimer);
    this.set({ busy: true, message: "", error: "" });
    let message = "";
    let error = "";
    // A list of dead links stays until the next run: five seconds are too few to read it.
    let lasting = false;
    try {
      const result = await this.start(kind, target);
      if (result) {
        await this.refresh();
        message =
          kind === "files" || kind === "folder"
            ? translate("已导入 {0} 篇笔记到「{1}」", result.noteCount, result.path)
            : translate("已完成，{0} 篇笔记 · {1}", result.noteCount, result.path);
        const missing = missingImagesNote(result);
        if (missing) {
          message += " · " + missing;
          lasting = true;
        }
      }
    } catch (e) {
      error = translateError(e);
    } finally {
      this.running = false;
      this.set({ busy: false, message, error });
      if (message && !lasting) this.messageTimer = setTimeout(() => this.set({ message: "" }), MESSAGE_LIFETIME_MS);
    }
  };

  dispose(): void {
    clearTimeout(this.messageTimer);
  }
}

export interface TransferRunnerHandle extends TransferStatus {
  run: (kind: TransferKind, target?: string | null) => Promise<void>;
}

/** One runner for a place: the note shown (export) and the notebook to import into by default. */
export function useTransferRunner(notePath?: string | null, defaultTarget?: string | null): TransferRunnerHandle {
  const { api, dialogs, store, prefs } = useServices();
  const runner = useMemo(
    () =>
      new TransferRunner(
        (kind, target) =>
          runTransfer(
            {
              api,
              confirm: (message) => dialogs.confirm({ title: translate("恢复笔记库备份"), message }),
              exportPdf: pdfExporter(api, () => prefs.getEditorFontSize()),
            },
            kind,
            notePath,
            target === undefined ? defaultTarget : target,
          ),
        () => store.refresh(),
      ),
    [api, dialogs, store, prefs, notePath, defaultTarget],
  );
  useEffect(() => () => runner.dispose(), [runner]);
  const status = useSyncExternalStore(runner.subscribe, runner.snapshot);
  return { ...status, run: runner.run };
}

/** The note page's runner: its exports of the note, with empty texts as null. */
export function useNoteTransfer(notePath: string): NoteTransfer {
  const runner = useTransferRunner(notePath);
  return { busy: runner.busy, message: runner.message || null, error: runner.error || null, run: (kind) => void runner.run(kind) };
}
