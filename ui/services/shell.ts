// The object the desktop shell injects into every page of the program's own origin
// (docs/shell-bridge.md). Outside the program it is absent.

type DialogFilter = { name: string; extensions: string[] };

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

export interface WindowOptions {
  url: string;
  title?: string;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  focus?: boolean;
}

export interface ShellEvent {
  event: string;
  payload: unknown;
}

export interface QuorinShell {
  readonly windowLabel: string;
  readonly platform: "linux" | "windows" | "macos";
  /** The desktop's caret blink, a full cycle in milliseconds; 0 where the caret does not blink.
   *  The engine's own caret never blinks in the program's pages: the editor draws the one that does. */
  readonly caretBlinkMs?: number;
  /** Present (true) only in the test build of the program. */
  readonly testHooks?: true;
  invoke(command: string, args: unknown): Promise<unknown>;
  /** The command's result as its JSON text, unparsed; failures as for invoke. */
  invokeText(command: string, args: unknown): Promise<string>;
  /** The page no longer keeps this invokeText request's answer: the shell may forget its copy. */
  releaseText(command: string, args: unknown): void;
  listen(event: string, handler: (e: ShellEvent) => void): Promise<() => void>;
  /** One full collection of the page's script heap, at once (the shell runs its engine without
   *  the idle collections, so a large piece of work's garbage otherwise stays). */
  collectGarbage?(): void;
  localFileUrl(path: string): string;
  dialog: {
    open(options: OpenDialogOptions): Promise<string | string[] | null>;
    save(options: SaveDialogOptions): Promise<string | null>;
  };
  openExternal(url: string): Promise<void>;
  windows: {
    create(label: string, options: WindowOptions): Promise<void>;
    list(): Promise<string[]>;
    close(label?: string): Promise<void>;
    minimize(): Promise<void>;
    setFullscreen(on: boolean): Promise<void>;
    isFullscreen(): Promise<boolean>;
    startDragging(): Promise<void>;
    onResized(handler: () => void): Promise<() => void>;
  };
}

declare global {
  interface Window {
    __QUORIN_SHELL__?: QuorinShell;
  }
}

export function shell(): QuorinShell | undefined {
  return typeof window === "undefined" ? undefined : window.__QUORIN_SHELL__;
}

export const OUTSIDE_SHELL = "QuorinNoteEditor's desktop shell is not available in this page";
