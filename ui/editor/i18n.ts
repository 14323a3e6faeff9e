// The editor's window onto the interface language. Until the translation table lands
// this passes texts through in Chinese; it is the one place to repoint.
export function translate(text: string, ...args: unknown[]): string {
  return text.replace(/\{(\d+)\}/g, (m, i) => (i < args.length ? String(args[i]) : m));
}
export function translateError(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
export function currentLanguage(): string {
  return "zh-CN";
}
export const editorPhrases: Record<string, string> = {};
