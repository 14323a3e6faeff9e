import { currentLanguage } from "./language";
import { editorPhrasesZh, nestedErrorRows, singularRows } from "./phrases";
import { translationRows } from "./table";

// Built on the first English lookup: a Chinese start never needs them.
let tables: { main: Map<string, string>; singular: Map<string, string>; errors: ErrorPattern[] } | null = null;
function englishTables() {
  tables ??= {
    main: new Map(translationRows),
    singular: new Map(singularRows),
    // In the table's order: the first row that matches wins.
    errors: translationRows.filter(([key]) => /\{\d+\}/.test(key)).map(([key, english]) => compilePattern(key, english)),
  };
  return tables;
}

interface ErrorPattern {
  key: string;
  english: string;
  regex: RegExp;
  slots: number[]; // placeholder number of each capture group
}

const escapeRegex = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

function compilePattern(key: string, english: string): ErrorPattern {
  const slots: number[] = [];
  let source = "";
  let last = 0;
  for (const m of key.matchAll(/\{(\d+)\}/g)) {
    source += escapeRegex(key.slice(last, m.index)) + "([\\s\\S]*?)";
    slots.push(Number(m[1]));
    last = m.index! + m[0].length;
  }
  source += escapeRegex(key.slice(last));
  return { key, english, regex: new RegExp(`^${source}$`), slots };
}

function fill(text: string, values: readonly unknown[]): string {
  return text.replace(/\{(\d+)\}/g, (_, n: string) => {
    const v = values[Number(n)];
    return v === undefined || v === null ? "" : String(v);
  });
}

export function translate(text: string, ...args: unknown[]): string {
  if (currentLanguage() !== "en") return fill(text, args);
  const { main, singular } = englishTables();
  const table = args.length > 0 && Number(args[0]) === 1 && singular.has(text) ? singular : main;
  return fill(table.get(text) ?? text, args);
}

/** The text of a failure: an error object's message, or the value itself as text. */
export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

function translateMessage(message: string): string {
  if (message.startsWith("Error: ")) return "Error: " + translateMessage(message.slice("Error: ".length));
  const { main, errors } = englishTables();
  const whole = main.get(message);
  if (whole !== undefined) return whole;
  for (const pattern of errors) {
    const m = pattern.regex.exec(message);
    if (!m) continue;
    const captured: string[] = [];
    pattern.slots.forEach((slot, i) => {
      const text = m[i + 1] ?? "";
      captured[slot] = nestedErrorRows.has(pattern.key) ? translateMessage(text) : text;
    });
    return fill(pattern.english, captured);
  }
  return message;
}

export function translateError(error: unknown): string {
  const message = errorMessage(error);
  return currentLanguage() === "en" ? translateMessage(message) : message;
}

/** The phrases handed to the editor: Chinese in Chinese mode, the editor's own in English. */
export function editorPhrases(): Record<string, string> {
  return currentLanguage() === "en" ? {} : { ...editorPhrasesZh };
}
