// Line 1 of every note is its title: a "# " heading, possibly inside one inline wrapper.
import { translate } from "../i18n/translate";

// Each wrapper matches a whole text: opening mark, a non-empty inner part, closing mark.
const WRAPPERS: RegExp[] = [
  /^(\*\*)([\s\S]+)(\*\*)$/,
  /^(__)([\s\S]+)(__)$/,
  /^(~~)([\s\S]+)(~~)$/,
  /^(`)([\s\S]+)(`)$/,
  /^(<u>)([\s\S]+)(<\/u>)$/i,
  /^(<mark(?:\s[^>]*)?>)([\s\S]+)(<\/mark>)$/i,
  /^(<span\s+[^>\s][^>]*>)([\s\S]+)(<\/span>)$/i,
  /^(\*)(?!\*)([\s\S]+)(\*)$/,
  /^(_)(?!_)([\s\S]+)(_)$/,
];

function stripPass(text: string): string {
  let t = text;
  for (const wrapper of WRAPPERS) {
    const m = wrapper.exec(t);
    if (m) t = m[2];
  }
  return t.trim();
}

export function stripTitleWrappers(text: string): string {
  let current = text.trim();
  for (;;) {
    const next = stripPass(current);
    if (next === current) return current;
    current = next;
  }
}

function titleOrUntitled(title: string): string {
  return title.trim() || translate("未命名笔记");
}

export function replaceTitleKeepingWrapper(headingText: string, title: string): string {
  const t = titleOrUntitled(title);
  const m = /^(\s*)([\s\S]*?)(\s*)$/.exec(headingText)!;
  const [, lead, core, trail] = m;
  for (const wrapper of WRAPPERS) {
    const w = wrapper.exec(core);
    if (w) return lead + w[1] + t + w[3] + trail;
  }
  return lead + t + trail;
}

function firstLineOf(text: string): { line: string; rest: string } {
  const i = text.indexOf("\n");
  return i < 0 ? { line: text, rest: "" } : { line: text.slice(0, i), rest: text.slice(i) };
}

export function titleFromText(text: string): string | null {
  const body = text.startsWith("\uFEFF") ? text.slice(1) : text;
  const line = firstLineOf(body).line.replace(/\r$/, "");
  const m = /^#\s+(\S[\s\S]*)$/.exec(line);
  if (!m) return null;
  const title = stripTitleWrappers(m[1].trimEnd());
  return title === "" ? null : title;
}

function normalise(text: string): string {
  const body = text.startsWith("\uFEFF") ? text.slice(1) : text;
  // Called on every edit of a long note: a search for "\r" costs far less than a replace.
  return body.includes("\r") ? body.replace(/\r\n/g, "\n") : body;
}

const HEADING_START = /^#\s/;

function prependTitle(text: string, t: string): string {
  return text.trim() === "" ? `# ${t}\n` : `# ${t}\n${text.replace(/^\n+/, "")}`;
}

export function ensureTitleLine(text: string, title: string): string {
  const t = titleOrUntitled(title);
  const normalised = normalise(text);
  const { line, rest } = firstLineOf(normalised);
  if (HEADING_START.test(line)) {
    // Called on every edit: test for any non-blank rather than copy a long note's rest.
    return /\S/.test(rest) ? normalised : `${line}\n`;
  }
  return prependTitle(normalised, t);
}

export function setTitleLine(text: string, title: string): string {
  const t = titleOrUntitled(title);
  const normalised = normalise(text);
  const { line, rest } = firstLineOf(normalised);
  if (HEADING_START.test(line)) {
    return "# " + replaceTitleKeepingWrapper(line.replace(/^#\s+/, ""), t) + rest;
  }
  return prependTitle(normalised, t);
}
