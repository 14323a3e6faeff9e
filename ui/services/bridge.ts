// The page's road to the shell: commands, events, window metadata and the native services.
// Every rejection carries the error text as it came (the back end's text, or the shell's).
import { pathToFileUrl } from "../rules/paths";
import { OUTSIDE_SHELL, shell, type QuorinShell, type OpenDialogOptions, type SaveDialogOptions, type ShellEvent, type WindowOptions } from "./shell";

export function insideShell(): boolean {
  return shell() !== undefined;
}

function viaShell<T>(run: (s: QuorinShell) => Promise<T>): Promise<T> {
  const s = shell();
  if (!s) return Promise.reject(OUTSIDE_SHELL);
  try {
    return run(s);
  } catch (e) {
    return Promise.reject(e);
  }
}

export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return viaShell((s) => s.invoke(command, args) as Promise<T>);
}

/** The command's result as its JSON text, for a caller that parses it only when it changed. */
export function invokeText(command: string, args: Record<string, unknown> = {}): Promise<string> {
  return viaShell((s) => s.invokeText(command, args));
}

/** Tells the shell the page no longer keeps the answer of this invokeText request. */
export function releaseText(command: string, args: Record<string, unknown> = {}): void {
  shell()?.releaseText(command, args);
}

/** "main" outside the shell, so a page opened in a browser still has a mirror key. */
export function currentWindowLabel(): string {
  return shell()?.windowLabel ?? "main";
}

/** The desktop's caret blink as the shell read it (a full cycle in ms, 0: no blink); outside the
 *  shell, the usual 1200 ms. */
export function caretBlinkMs(): number {
  const ms = shell()?.caretBlinkMs;
  return typeof ms === "number" && Number.isFinite(ms) && ms >= 0 ? ms : 1200;
}

/** Asks for one full collection of the page's garbage once the page is idle (within 2 s at the
 *  latest), after a large piece of work such as the whole tree's listing; nothing outside the shell. */
export function collectGarbageWhenIdle(): void {
  const collect = () => shell()?.collectGarbage?.();
  if (typeof requestIdleCallback === "function") requestIdleCallback(collect, { timeout: 2000 });
  else setTimeout(collect, 0);
}

/** Registers a handler for an event addressed to this window; skipped outside the shell. */
export async function listenBackendEvent<P = unknown>(event: string, handler: (e: { event: string; payload: P }) => void): Promise<() => void> {
  const s = shell();
  if (!s) return () => {};
  return s.listen(event, handler as (e: ShellEvent) => void);
}

export function toLocalFileUrl(path: string): string {
  const s = shell();
  if (s) return s.localFileUrl(path);
  // Nothing serves library files outside the program; a file URL at least names the file.
  return pathToFileUrl(path);
}

export const dialogs = {
  open: (options: OpenDialogOptions) => requireShellAsync().then((s) => s.dialog.open(options)),
  save: (options: SaveDialogOptions) => requireShellAsync().then((s) => s.dialog.save(options)),
};

export const openExternal = (url: string) => requireShellAsync().then((s) => s.openExternal(url));

export const windows = {
  create: (label: string, options: WindowOptions) => requireShellAsync().then((s) => s.windows.create(label, options)),
  list: () => requireShellAsync().then((s) => s.windows.list()),
  close: (label?: string) => requireShellAsync().then((s) => s.windows.close(label)),
  minimize: () => requireShellAsync().then((s) => s.windows.minimize()),
  setFullscreen: (on: boolean) => requireShellAsync().then((s) => s.windows.setFullscreen(on)),
  isFullscreen: () => requireShellAsync().then((s) => s.windows.isFullscreen()),
  startDragging: () => requireShellAsync().then((s) => s.windows.startDragging()),
  onResized: (handler: () => void) => requireShellAsync().then((s) => s.windows.onResized(handler)),
};

function requireShellAsync() {
  return new Promise<QuorinShell>((resolve, reject) => {
    const s = shell();
    if (s) resolve(s);
    else reject(OUTSIDE_SHELL);
  });
}
