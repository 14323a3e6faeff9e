// Real Markdown nobody here wrote, for looks and tests that read it: the Markdown files of
// Debian's package documentation and the READMEs of the front end's packages, in path order.
// Run from ui/.
import { readdirSync, statSync } from "node:fs";
import { join } from "node:path";

function find(dir, match, depth, maxSize, out) {
  let names;
  try {
    names = readdirSync(dir).sort();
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
    if (st.isDirectory() && depth > 0) find(path, match, depth - 1, maxSize, out);
    else if (st.isFile() && match(name) && st.size > 200 && st.size < maxSize) out.push(path);
  }
}

/** The files, each more than 200 bytes and less than `maxSize`. */
export function realMarkdownFiles(maxSize = 400_000) {
  const out = [];
  find("/usr/share/doc", (n) => /\.md$/i.test(n), 4, maxSize, out);
  find("node_modules", (n) => /^readme\.md$/i.test(n), 3, maxSize, out);
  return out;
}

/** The files the real-Markdown tests read, each under 200,000 bytes: every `step`th, a fixed
 *  spread over both kinds that a suite reads in seconds, or all of them (some 450) when
 *  QUORIN_REAL_MD is "all". */
export function realMarkdownSample(step = 7) {
  const files = realMarkdownFiles(200_000);
  return process.env.QUORIN_REAL_MD === "all" ? files : files.filter((_f, i) => i % step === 0);
}
