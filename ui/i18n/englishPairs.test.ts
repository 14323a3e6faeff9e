// Every Chinese text the back end (src/) or the page (ui/) can show has an English row: a text
// without one shows Chinese in the English interface. The texts are the string literals (and JSX
// text) outside tests and comments; a literal that is one piece of a message built around a value
// ("笔记不存在：" + path) is paired by the row with a placeholder there ("笔记不存在：{0}").
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";
import { describe, expect, it } from "vitest";
import { editorPhrasesZh, singularRows } from "./phrases";
import { translationRows } from "./table";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const han = /[\u3400-\u9fff\uf900-\ufaff]/;

// Chinese text that needs no row: what the program writes to disk as the user's own data (the
// sample library, the names it gives new notes, notebooks and restores, which the user renames),
// texts shown as written in both languages, texts paired where they are, and the tables themselves.
const needsNoRow: ReadonlyArray<{ file: RegExp; why: string; texts?: ReadonlySet<string> }> = [
  { file: /^src\/library\/sample_library[^/]*$/, why: "the sample notes' own text" },
  { file: /^src\/library\/(create_commands|title_heading)\.cpp$/, why: "a new note's or notebook's name", texts: new Set(["未命名笔记", "新建笔记本"]) },
  { file: /^src\/transfer\/restore\.cpp$/, why: "a restored notebook's name", texts: new Set(["恢复 "]) },
  { file: /^src\/app\/tray\.cpp$/, why: "the tray menu, paired with its English in the same place", texts: new Set(["显示 / 隐藏主窗口", "退出"]) },
  { file: /^ui\/pages\/settings\/SettingsPage\.tsx$/, why: "the same in both languages", texts: new Set(["语言 / Language", "简体中文"]) },
  { file: /^ui\/app\/benchMount\.tsx$/, why: "a benchmark's fixture" },
  { file: /^ui\/i18n\//, why: "the translation tables" },
  { file: /^ui\/icons\/builtinIconSet\.ts$/, why: "search words of the icon picker, never shown" },
];

const isTest = (rel: string) =>
  /(^|\/)(tests?|e2e)\//.test(rel) || /[._]test\.(tsx?|cpp|mjs)$/.test(rel) || /(^|\/)node_modules\//.test(rel) || rel.startsWith("ui/dist/");

function sourceFiles(folder: string, extensions: RegExp): string[] {
  const out: string[] = [];
  const walk = (dir: string) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      const rel = path.relative(repo, full).split(path.sep).join("/");
      if (isTest(rel + (entry.isDirectory() ? "/" : ""))) continue;
      if (entry.isDirectory()) walk(full);
      else if (extensions.test(entry.name)) out.push(rel);
    }
  };
  walk(path.join(repo, folder));
  return out;
}

/** The string literals of C++ source, comments skipped ("{}" of a format string as a placeholder). */
function cppLiterals(source: string): string[] {
  const out: string[] = [];
  let i = 0;
  while (i < source.length) {
    const c = source[i];
    if (c === "/" && source[i + 1] === "/") i = source.indexOf("\n", i) === -1 ? source.length : source.indexOf("\n", i);
    else if (c === "/" && source[i + 1] === "*") {
      const end = source.indexOf("*/", i + 2);
      i = end === -1 ? source.length : end + 2;
    } else if (c === "'") {
      i++;
      while (i < source.length && source[i] !== "'") i += source[i] === "\\" ? 2 : 1;
      i++;
    } else if (c === '"' && /R$/.test(source.slice(Math.max(0, i - 3), i)) && !/\w/.test(source[i - 2] ?? "")) {
      const open = source.indexOf("(", i);
      const delimiter = source.slice(i + 1, open);
      const close = source.indexOf(`)${delimiter}"`, open);
      out.push(source.slice(open + 1, close));
      i = close + delimiter.length + 2;
    } else if (c === '"') {
      let text = "";
      i++;
      while (i < source.length && source[i] !== '"') {
        if (source[i] === "\\") {
          text += source.slice(i, i + 2);
          i += 2;
        } else text += source[i++];
      }
      i++;
      out.push(text);
    } else i++;
  }
  return out;
}

/** The string literals, template pieces and JSX text of a TypeScript file. */
function tsLiterals(file: string, source: string): string[] {
  const out: string[] = [];
  const kind = file.endsWith("x") ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
  const visit = (node: ts.Node) => {
    if (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)) out.push(node.text);
    else if (ts.isTemplateHead(node) || ts.isTemplateMiddle(node) || ts.isTemplateTail(node)) out.push(node.text);
    else if (ts.isJsxText(node)) out.push(node.text.trim());
    ts.forEachChild(node, visit);
  };
  visit(ts.createSourceFile(file, source, ts.ScriptTarget.Latest, true, kind));
  return out;
}

/** The Chinese texts a row pairs: each key whole, and the pieces between a key's placeholders. */
function pairedTexts(): Set<string> {
  const texts = new Set<string>();
  for (const [key] of [...translationRows, ...singularRows]) {
    texts.add(key);
    for (const piece of key.split(/\{\d+\}/)) if (han.test(piece)) texts.add(piece);
  }
  for (const chinese of Object.values(editorPhrasesZh)) texts.add(chinese);
  return texts;
}

/** Texts without an English row, as "file: text". */
function textsWithoutEnglish(): string[] {
  const paired = pairedTexts();
  const missing: string[] = [];
  const files = [...sourceFiles("src", /\.(cpp|h)$/), ...sourceFiles("ui", /\.(ts|tsx)$/)];
  for (const rel of files) {
    const exempt = needsNoRow.filter((e) => e.file.test(rel));
    if (exempt.some((e) => !e.texts)) continue;
    const source = fs.readFileSync(path.join(repo, rel), "utf8");
    const literals = rel.startsWith("src/") ? cppLiterals(source).map((t) => t.replaceAll("{}", "{0}")) : tsLiterals(rel, source);
    for (const text of literals) {
      if (!han.test(text) || paired.has(text)) continue;
      if (exempt.some((e) => e.texts?.has(text))) continue;
      missing.push(`${rel}: ${text}`);
    }
  }
  return missing;
}

describe("English pairs", () => {
  it("reads C++ literals and skips comments, character literals and raw strings' delimiters", () => {
    expect(cppLiterals(`// "注释"\nf("一", '"', R"x(二"三)x"); /* "四" */ g("a\\"五");`)).toEqual(["一", '二"三', 'a\\"五']);
  });

  // It reads some 500 files: seconds on a busy machine.
  it("every Chinese text of src/ and ui/ outside tests has an English row", () => {
    expect(textsWithoutEnglish()).toEqual([]);
  }, 60_000);
});
