// Typing and arrow-key cost of the note editor on a 1 MB note, next to a plain CodeMirror
// editor with the same grammar parsed by the stock lang-markdown parser, and a bare
// CodeMirror editor with no grammar at all (the floor this engine and machine set).
// Not a test: it prints p50/p95 and the ratio to the plain editor.
//   node bench/editor-typing.mjs [keys per run, default 200]
import { openEditorPage } from "../ui/editor/tests/browser/harness.mjs";
import { installFrameProbe, measureEvents, ms as f, pct } from "./support/frames.mjs";

const keys = Number(process.argv[2] ?? 200);

function note(size) {
  const parts = ["# Benchmark note\n\n"];
  let n = 0;
  let length = parts[0].length;
  while (length < size) {
    n++;
    const section = [
      `## Section ${n}\n`,
      `Some **bold** text, some *emphasis*, \`inline code\`, a [link](https://example.org/${n}) and ==marked== words.\n`,
      `A second line of the paragraph with ~~struck~~ and <u>underlined</u> text, x_1 and x_2.\n\n`,
      `- first item\n- second item with **bold**\n  - nested item\n  - another nested item\n- [ ] open task\n- [x] done task\n\n`,
      `1. one\n2. two\n3. three\n\n`,
      `| name | value | note |\n| --- | --- | --- |\n| a${n} | ${n} | plain |\n| b${n} | ${n * 2} | **bold** |\n\n`,
      "```js\n" + `function f${n}(a, b) {\n  return a * b + ${n};\n}\n` + "```\n\n",
      `> A quote with *emphasis* in section ${n}.\n\n`,
      `### Sub ${n}\n\nClosing paragraph of section ${n}.\n\n---\n\n`,
    ].join("");
    parts.push(section);
    length += section.length;
  }
  return parts.join("");
}

const doc = note(1024 * 1024);
const { page, close } = await openEditorPage({ viewport: { width: 1200, height: 800 } });

await installFrameProbe(page, "keydown");

const settle = (ms) => new Promise((r) => setTimeout(r, ms));

async function run(mount) {
  await page.evaluate(mount, doc);
  // Put the cursor in a paragraph in the middle of the note and let the parser catch up.
  await page.evaluate(() => {
    const view = window.editorPage.view();
    const text = view.state.doc.toString();
    const at = text.indexOf("Closing paragraph", text.length >> 1);
    view.dispatch({ selection: { anchor: at + 8 }, scrollIntoView: true });
    view.focus();
  });
  // Both editors start from the same parse: as far past the view as the background
  // parse goes on its own. Then wait until nothing grows any more.
  await page.evaluate(() => window.editorPage.parseTo(window.editorPage.view().viewport.to + 100000));
  for (let last = -1, still = 0; still < 3; ) {
    await settle(500);
    const len = await page.evaluate(() => window.editorPage.treeLength());
    still = len === last ? still + 1 : 0;
    last = len;
  }
  const measure = (key) => measureEvents(page, keys, (i) => page.keyboard.press(typeof key === "function" ? key(i) : key));
  const typing = await measure((i) => "abcdefghij"[i % 10]);
  const arrows = await measure((i) => (Math.floor(i / 25) % 2 === 0 ? "ArrowDown" : "ArrowUp"));
  return { typing, arrows };
}

const preview = await run((text) => window.editorPage.mount({ value: text, titleMeta: { timeLabel: "最近修改 现在" } }));
const plain = await run((text) => window.editorPage.mountPlain(text));
const bare = await run((text) => window.editorPage.mountPlain(text, false));
await close();

console.log(`Main-thread time per key on a ${(doc.length / 1048576).toFixed(2)} MB note, ${keys} keys per run (headless Chromium)`);
console.log("                     until on screen        with the work right after the frame");
console.log("                       p50         p95         p95");
const editors = [
  ["NoteEditor", preview],
  ["plain CM", plain],
  ["bare CM", bare],
];
for (const kind of ["typing", "arrows"]) {
  for (const [name, result] of editors) {
    const r = result[kind];
    console.log(`${kind.padEnd(7)} ${name.padEnd(11)} ${f(pct(r.screen, 50))}  ${f(pct(r.screen, 95))}  ${f(pct(r.all, 95))}`);
  }
  const ratio = (p) => (pct(preview[kind].screen, p) / pct(plain[kind].screen, p)).toFixed(2).padStart(7) + " x";
  console.log(`${kind.padEnd(7)} ratio       ${ratio(50)}  ${ratio(95)}   (NoteEditor / plain CM)`);
}
console.log("bare CM has no grammar at all: the floor this engine and machine set.");
const worst = Math.max(pct(preview.typing.screen, 95), pct(preview.arrows.screen, 95));
console.log(`target p95 < 16 ms per key: ${worst < 16 ? "met" : "missed"} (${worst.toFixed(2)} ms)`);
