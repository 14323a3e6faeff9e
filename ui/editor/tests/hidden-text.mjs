// Lists, for real Markdown files, the characters the live preview hides outside the marks the
// syntax tree says to hide (hiddenText.ts). Not a test: a look at what the note shows.
//   node editor/tests/hidden-text.mjs [--all] FILE...    (from ui/)
// Without files it takes the Markdown files of Debian's package documentation and the
// READMEs under node_modules. Prints, per file, the count and the first lines found, each with
// the hidden runs in ⟦ ⟧; --all prints every line.
import { createServer } from "vite";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";

const args = process.argv.slice(2);
const all = args.includes("--all");
let files = args.filter((a) => a !== "--all");

function find(dir, match, depth, out) {
  let names;
  try {
    names = readdirSync(dir);
  } catch {
    return;
  }
  for (const name of names) {
    const path = join(dir, name);
    let st;
    try {
      st = statSync(path);
    } catch {
      continue;
    }
    if (st.isDirectory() && depth > 0) find(path, match, depth - 1, out);
    else if (st.isFile() && match(name) && st.size > 200 && st.size < 400_000) out.push(path);
  }
}

if (!files.length) {
  find("/usr/share/doc", (n) => /\.md$/i.test(n), 4, files);
  find("node_modules", (n) => /^readme\.md$/i.test(n), 3, files);
}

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
