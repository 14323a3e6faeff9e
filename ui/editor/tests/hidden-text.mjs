// Lists, for real Markdown files, the characters the live preview hides outside the marks the
// syntax tree says to hide (hiddenText.ts). Not a test: a look at what the note shows.
//   node editor/tests/hidden-text.mjs [--all] FILE...    (from ui/)
// Without files it takes the Markdown files of Debian's package documentation and the
// READMEs under node_modules. Prints, per file, the count and the first lines found, each with
// the hidden runs in ⟦ ⟧; --all prints every line.
import { createServer } from "vite";
import { readFileSync } from "node:fs";
import { realMarkdownFiles } from "../../test/realMarkdownFiles.mjs";

const args = process.argv.slice(2);
const all = args.includes("--all");
let files = args.filter((a) => a !== "--all");

if (!files.length) files = realMarkdownFiles();

const server = await createServer({ configFile: false, logLevel: "error", server: { middlewareMode: true }, appType: "custom" });
try {
  const { hiddenOutsideMarks } = await server.ssrLoadModule("/editor/tests/hiddenText.ts");
  let total = 0;
  let clean = 0;
  for (const file of files) {
    const text = readFileSync(file, "utf8").replace(/\r\n?/g, "\n");
    const runs = hiddenOutsideMarks(text);
    const chars = runs.reduce((n, r) => n + r.hidden.length, 0);
    total += chars;
    if (!runs.length) {
      clean++;
      continue;
    }
    console.log(`\n${file}: ${chars} hidden characters on ${runs.length} lines`);
    for (const r of all ? runs : runs.slice(0, 8)) console.log(`  ${String(r.line).padStart(5)}: ${r.marked.slice(0, 220)}`);
  }
  console.log(`\n${files.length} files, ${clean} with nothing hidden outside the marks, ${total} characters in the others`);
} finally {
  await server.close();
}
