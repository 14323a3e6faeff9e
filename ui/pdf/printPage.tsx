// The printable page: a note staged as a printed document over the whole window, then printed
// by the back end's save_pdf. This module and its style sheet load on the first PDF export.
//
// Staging order: code languages, render, fonts, images, then the print class. Every wait is
// bounded, and once staging has begun the clean-up runs on every path, so a failed export
// leaves the normal interface, no host and no printing class behind.
import "katex/dist/katex.min.css";
import "./print.css";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { findCodeLanguage } from "../editor/parse";
import { translate } from "../i18n";
import { lastSegment } from "../rules/paths";
import { defaultPrintEnv, PrintEnvContext, type PrintEnv } from "./env";
import { codeLanguageWords, PrintableMarkdown } from "./PrintableMarkdown";

const STAGING_WAIT_MS = 20_000;

/** What the page hands the PDF run: its back-end calls and the editor's font size. */
export interface PdfPageDeps {
  flushDrafts(): Promise<void>;
  openNote(path: string): Promise<string>;
  libraryRootPath(): Promise<string>;
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  localFileUrl(absolutePath: string): string;
  editorFontSize(): number;
  iconSvg?: (iconId: string) => string;
}

/** Races `work` against a timer that fails with `message`; the timer ends with the race. */
export function withTimeout<T>(work: Promise<T>, message: string, ms = STAGING_WAIT_MS): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(message)), ms);
  });
  return Promise.race([work, timeout]).finally(() => clearTimeout(timer));
}

/** All of `works`, failing with `message` once `ms` pass without any of them settling, or
 *  at once with the first failure of a work. The timer ends with the wait. */
export function allWithProgress<T>(works: Promise<T>[], message: string, ms = STAGING_WAIT_MS): Promise<T[]> {
  return new Promise((resolve, reject) => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const arm = () => {
      clearTimeout(timer);
      timer = setTimeout(() => reject(new Error(message)), ms);
    };
    arm();
    Promise.all(works.map((w) => w.finally(arm))).then(
      (values) => {
        clearTimeout(timer);
        resolve(values);
      },
      (e) => {
        clearTimeout(timer);
        reject(e);
      },
    );
  });
}

// A window that draws no frames (hidden, minimised) still moves on after 100 ms.
const frame = () =>
  new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, 100);
    requestAnimationFrame(() => {
      clearTimeout(timer);
      resolve();
    });
  });
async function frames(n: number): Promise<void> {
  for (let i = 0; i < n; i++) await frame();
}

/** The language supports that the note's fences name, loaded all at once: the language words
 *  of the fenced blocks the printable document draws. */
function loadCodeLanguages(source: string): Promise<unknown> {
  const found = new Set<NonNullable<ReturnType<typeof findCodeLanguage>>>();
  for (const word of codeLanguageWords(source)) {
    const desc = findCodeLanguage(word);
    if (desc) found.add(desc);
  }
  return Promise.all([...found].map((d) => d.load()));
}

function katexFontsLoaded(): Promise<unknown> {
  const faces: FontFace[] = [];
  document.fonts.forEach((face) => {
    if (face.family.replace(/^["']/, "").startsWith("KaTeX")) faces.push(face);
  });
  return Promise.all(faces.map((f) => f.load()));
}

/** Resolves when an image has loaded: its file was read and recognised as an image. Fails
 *  with the alt text otherwise. */
function imageLoaded(img: HTMLImageElement): Promise<void> {
  const failed = () => new Error(translate("图片无法加载，未生成 PDF：{0}", img.alt || translate("未命名图片")));
  if (img.complete) return img.naturalWidth > 0 ? Promise.resolve() : Promise.reject(failed());
  return new Promise((resolve, reject) => {
    img.addEventListener("load", () => (img.naturalWidth > 0 ? resolve() : reject(failed())), { once: true });
    img.addEventListener("error", () => reject(failed()), { once: true });
  });
}

/** Loads every image at once. The pixels are left to the print, which draws one image at a
 *  time and embeds a JPEG as it is: decoding 40 photos of 12 MP here would hold 48 MB each.
 *  The wait runs out only after 20 s without any image finishing, so a note full of large
 *  photos is not cut off while its files are still being read. */
function loadImages(doc: HTMLElement): Promise<unknown> {
  const images = [...doc.querySelectorAll("img")];
  for (const img of images) img.loading = "eager";
  return allWithProgress(images.map(imageLoaded), translate("图片加载超时，请检查网络或图片路径后重试"));
}

// One staging per window: the module is loaded once per page.
let pdfPreparing = false;

/** Stages the printable document of a note's text; resolves with the clean-up. */
export async function preparePdfDocument(
  source: string,
  notePath: string | null,
  libraryRootPath: string | null,
  page: Pick<PdfPageDeps, "localFileUrl" | "editorFontSize" | "iconSvg">,
): Promise<() => void> {
  if (pdfPreparing) throw new Error(translate("正在导出 PDF，请稍候"));
  pdfPreparing = true;
  const host = document.createElement("div");
  host.className = "jqv-pdf-host";
  const doc = document.createElement("div");
  doc.className = "jqv-pdf-document jqv-pdf-staging";
  doc.style.fontSize = `${Math.max(15, page.editorFontSize())}px`;
  const status = document.createElement("div");
  status.className = "jqv-pdf-status";
  status.setAttribute("role", "status");
  status.textContent = translate("正在生成 PDF…");
  host.append(doc, status);
  // Links print with their targets but never navigate the window while it is staged.
  const stop = (e: Event) => {
    if ((e.target as Element | null)?.closest?.("a")) e.preventDefault();
  };
  host.addEventListener("click", stop, true);
  host.addEventListener("auxclick", stop, true);
  document.body.append(host);
  const root = createRoot(doc);
  let cleaned = false;
  const cleanup = () => {
    if (cleaned) return;
    cleaned = true;
    root.unmount();
    host.remove();
    document.body.classList.remove("jqv-printing");
    pdfPreparing = false;
  };
  try {
    await withTimeout(loadCodeLanguages(source), translate("代码高亮加载超时"));
    // The images start loading with the render: on a note full of photos the file reads take
    // longer than drawing the rest.
    const env: PrintEnv = { localFileUrl: page.localFileUrl, iconSvg: page.iconSvg ?? defaultPrintEnv.iconSvg, imageLoading: "eager" };
    flushSync(() =>
      root.render(
        <PrintEnvContext.Provider value={env}>
          <PrintableMarkdown source={source} notePath={notePath} libraryRootPath={libraryRootPath} preserveLineSpacing />
        </PrintEnvContext.Provider>,
      ),
    );
    await frames(3);
    await withTimeout(katexFontsLoaded(), translate("公式字体加载超时"));
    await withTimeout(document.fonts.ready, translate("字体加载超时，未生成 PDF"));
    await loadImages(doc);
    await frames(1);
    doc.classList.replace("jqv-pdf-staging", "jqv-pdf-ready");
    document.body.classList.add("jqv-printing");
    await frames(2);
    return cleanup;
  } catch (e) {
    cleanup();
    throw e;
  }
}

/** The PDF run of one note: drafts saved, the note staged, save_pdf, and the page restored. */
export async function exportNotePdf(notePath: string, destination: string, deps: PdfPageDeps): Promise<{ path: string; noteCount: number }> {
  await deps.flushDrafts();
  const source = await deps.openNote(notePath);
  const root = await deps.libraryRootPath();
  const cleanup = await preparePdfDocument(source, notePath, root, deps);
  const title = document.title;
  document.title = lastSegment(notePath) || translate("笔记");
  try {
    await deps.invoke("save_pdf", { destination });
  } finally {
    document.title = title;
    cleanup();
  }
  return { path: destination, noteCount: 1 };
}
