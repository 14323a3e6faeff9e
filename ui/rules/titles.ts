// Line 1 of every note is its title: a "# " heading, possibly inside one inline wrapper.
// A line ends at "\r\n", "\n" or a lone "\r" (old Mac files), as the editor reads it.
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

/** Line 1 without its line break, and the rest from that break on. */
function firstLineOf(text: string): { line: string; rest: string } {
  const m = /\r\n?|\n/.exec(text);
  return m ? { line: text.slice(0, m.index), rest: text.slice(m.index) } : { line: text, rest: "" };
}

export function titleFromText(text: string): string | null {
  const body = text.startsWith("\uFEFF") ? text.slice(1) : text;
  const line = firstLineOf(body).line;
  const m = /^#\s+(\S[\s\S]*)$/.exec(line);
  if (!m) return null;
  const title = stripTitleWrappers(m[1].trimEnd());
  return title === "" ? null : title;
}

function normalise(text: string): string {
  const body = text.startsWith("\uFEFF") ? text.slice(1) : text;
  // Called on every edit of a long note: a search for "\r" costs far less than a replace.
  return body.includes("\r") ? body.replace(/\r\n?/g, "\n") : body;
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

/** Whether `ensureTitleLine` gives back, as it is, a text that begins with `head` and holds no
 *  "\r" (the editor's text): then a long note's text need not be read to know it. False
 *  whenever the head cannot tell (line 1 or the blank lines after it go on past it). */
export function keepsTitleLine(head: string): boolean {
  if (head.startsWith("\uFEFF") || head.includes("\r")) return false;
  const end = head.indexOf("\n");
  return end >= 0 && HEADING_START.test(head.slice(0, end)) && /\S/.test(head.slice(end));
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

/** The text a note shows when it opens: the text as it is while line 1 is a title line with a
 *  title, whatever the title says (the user's heading is never replaced, and the note is renamed
 *  only when the user edits line 1); an empty title line gets the title; a text without one gets
 *  "# " and the title above it, on a line ending as the text's own lines do. Line ends and a
 *  byte-order mark stay as they are, so opening a note writes nothing unless it gains a title. */
export function titledOnOpen(text: string, title: string): string {
  const bom = text.startsWith("\uFEFF") ? "\uFEFF" : "";
  const body = text.slice(bom.length);
  const { line, rest } = firstLineOf(body);
  const t = titleOrUntitled(title);
  if (HEADING_START.test(line) || line === "#") return titleFromText(body) === null ? `${bom}# ${t}${rest}` : text;
  if (body.trim() === "") return `# ${t}\n`;
  const eol = /\r\n?|\n/.exec(body)?.[0] ?? "\n";
  return `${bom}# ${t}${eol}${body.replace(/^(?:\r\n?|\n)+/, "")}`;
}
