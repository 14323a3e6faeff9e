// Typing and arrow-key cost of the note editor on a 1 MB note, next to a plain CodeMirror
// editor with the same grammar parsed by the stock lang-markdown parser, and a bare
// CodeMirror editor with no grammar at all (the floor this engine and machine set).
// Then the same on a 1 MB note of 300 fenced blocks and 2,000 inline formulas, next to the
// editor without its code-block, math, callout and alignment constructs (three runs), and the
// time until the formulas in view are typeset when a note of 500 formulas opens.
// Not a test: it prints p50/p95 and the ratios, and the mean time per key in each rendering phase.
// The construct runs take turns at going first (a load that drifts during a round then weighs on
// both sides alike), and after the ratio of each run the ratio of all runs' keys together is printed.
//   node bench/editor-typing.mjs [keys per run, default 200] [part: all, notes or constructs] [construct runs, default 4]
import { openEditorPage } from "../ui/editor/tests/browser/harness.mjs";
import { installFrameProbe, measureEvents, ms as f, pct, phaseLine } from "./support/frames.mjs";

const keys = Number(process.argv[2] ?? 200);
const part = process.argv[3] ?? "all";
const rounds = Number(process.argv[4] ?? 4);
if (!["all", "notes", "constructs"].includes(part)) throw new Error(`unknown part ${part}`);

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

/** Sections of prose with inline formulas, each with one fenced block. */
function codeMathNote(size, blocks, formulas) {
  const formulaTexts = ["x^2 + y^2 = z^2", "\\frac{a}{b}", "\\sum_{i=1}^{n} i", "\\alpha + \\beta", "e^{i\\pi} + 1 = 0", "\\sqrt{2}"];
  const perSection = formulas / blocks;
  const parts = ["# Formulas and code\n\n"];
  let length = parts[0].length;
  let placed = 0;
  for (let n = 1; n <= blocks; n++) {
    const want = Math.round(perSection * n) - placed;
    placed += want;
    const maths = Array.from({ length: want }, (_, k) => `$${formulaTexts[(n + k) % formulaTexts.length]}$`);
    const section = [
      `## Part ${n}\n\n`,
      `Closing words of part ${n} hold ${maths.slice(0, 3).join(" and ")} in a sentence.\n\n`,
      `More text with ${maths.slice(3).join(", ")} and **bold** words.\n\n`,
      "```py\n" + `def f${n}(a, b):\n    return a * b + ${n}\n` + "```\n\n",
    ].join("");
    parts.push(section);
    length += section.length;
  }
  // Prose without formulas fills each part up to the size.
  const filler = "Plain prose between the parts, with *emphasis* and `code`, to make up the size of the note.\n\n";
  const fill = Math.max(0, Math.ceil((size - length) / blocks / filler.length));
  return parts.map((p, i) => (i ? p + filler.repeat(fill) : p)).join("");
}

const doc = note(1024 * 1024);
const mathDoc = codeMathNote(1024 * 1024, 300, 2000);
const { page, close } = await openEditorPage({ viewport: { width: 1200, height: 800 } });

await installFrameProbe(page, "keydown");

/** Milliseconds from mounting a note until every formula in view is typeset. */
const firstTypeset = (text) =>
  page.evaluate(
    (text) =>
      new Promise((resolve, reject) => {
        const t0 = performance.now();
        window.editorPage.mount({ value: text });
        const check = () => {
          const view = window.editorPage.view();
          const box = view.scrollDOM.getBoundingClientRect();
          const inView = [...document.querySelectorAll(".cm-lp-math-inline")].filter((m) => {
            const r = m.getBoundingClientRect();
            return r.bottom > box.top && r.top < box.bottom;
          });
          if (inView.length && inView.every((m) => m.querySelector(".katex"))) resolve({ ms: performance.now() - t0, count: inView.length });
          else if (performance.now() - t0 > 20000) reject(new Error("formulas not typeset in 20 s"));
          else requestAnimationFrame(check);
        };
        check();
      }),
    text,
  );
const openNote = codeMathNote(0, 100, 500);
const openCold = part !== "notes" && (await firstTypeset(openNote));
const openWarm = part !== "notes" && (await firstTypeset(openNote));

const settle = (ms) => new Promise((r) => setTimeout(r, ms));

const progress = (what) => process.env.BENCH_VERBOSE && console.error(new Date().toISOString().slice(11, 19), what);

async function run(mount, text = doc, near = "Closing paragraph", count = keys) {
  progress("mount");
  await page.evaluate(mount, text);
  // Put the cursor in a paragraph in the middle of the note and let the parser catch up.
  await page.evaluate((near) => {
    const view = window.editorPage.view();
    const text = view.state.doc.toString();
    const at = text.indexOf(near, text.length >> 1);
    view.dispatch({ selection: { anchor: at + 8 }, scrollIntoView: true });
    view.focus();
  }, near);
  // Both editors start from the same parse: as far past the view as the background
  // parse goes on its own. Then wait until nothing grows any more.
  await page.evaluate(() => window.editorPage.parseTo(window.editorPage.view().viewport.to + 100000));
  for (let last = -1, still = 0; still < 3; ) {
    await settle(500);
    const len = await page.evaluate(() => window.editorPage.treeLength());
    still = len === last ? still + 1 : 0;
    last = len;
  }
  progress("measure");
  const measure = (key) => measureEvents(page, count, (i) => page.keyboard.press(typeof key === "function" ? key(i) : key));
  const typing = await measure((i) => "abcdefghij"[i % 10]);
  const arrows = await measure((i) => (Math.floor(i / 25) % 2 === 0 ? "ArrowDown" : "ArrowUp"));
  return { typing, arrows };
}

const notes = part !== "constructs";
const preview = notes && (await run((text) => window.editorPage.mount({ value: text, titleMeta: { timeLabel: "最近修改 现在" } })));
const plain = notes && (await run((text) => window.editorPage.mountPlain(text)));
const bare = notes && (await run((text) => window.editorPage.mountPlain(text, false)));
const mathRuns = [];
const withRun = (count) => run((text) => window.editorPage.mount({ value: text }), mathDoc, "Closing words", count);
const beforeRun = (count) => run((text) => window.editorPage.mount({ value: text, withoutCodeAndCallouts: true }), mathDoc, "Closing words", count);
if (part !== "notes") {
  // Both editors once on this note, not counted: the first mount of a page loads and compiles more.
  await withRun(20);
  await beforeRun(20);
}
for (let i = 0; i < (part === "notes" ? 0 : rounds); i++) {
  const first = i % 2 === 0 ? await withRun() : await beforeRun();
  const second = i % 2 === 0 ? await beforeRun() : await withRun();
  mathRuns.push(i % 2 === 0 ? { withConstructs: first, before: second } : { withConstructs: second, before: first });
}
await close();

if (notes) {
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
  console.log("mean ms per key by phase:");
  for (const kind of ["typing", "arrows"])
    for (const [name, result] of editors) console.log(`  ${kind.padEnd(7)} ${name.padEnd(11)} ${phaseLine(result[kind].phases)}`);
  const worst = Math.max(pct(preview.typing.screen, 95), pct(preview.arrows.screen, 95));
  console.log(`target p95 < 16 ms per key: ${worst < 16 ? "met" : "missed"} (${worst.toFixed(2)} ms)`);
}
if (part !== "notes") {
  console.log("");
  console.log(`The same on a ${(mathDoc.length / 1048576).toFixed(2)} MB note with 300 fenced blocks and 2,000 inline formulas,`);
  console.log(`NoteEditor with and without its code-block, math, callout and alignment constructs (${rounds} runs, ${keys} keys each;`);
  console.log("odd runs measure the editor with them first, even runs the editor without them first)");
  console.log("                           until on screen        after the frame");
  console.log("                             p50         p95         p95");
  let worstMath = 0;
  let worstRatio = 0;
  const runRatios = { typing: [], arrows: [] };
  mathRuns.forEach((r, i) => {
    for (const kind of ["typing", "arrows"]) {
      for (const [name, result] of [["with", r.withConstructs], ["before", r.before]]) {
        const t = result[kind];
        console.log(`run ${i + 1} ${kind.padEnd(7)} ${name.padEnd(7)} ${f(pct(t.screen, 50))}  ${f(pct(t.screen, 95))}  ${f(pct(t.all, 95))}`);
      }
      const ratio = pct(r.withConstructs[kind].screen, 95) / pct(r.before[kind].screen, 95);
      console.log(`run ${i + 1} ${kind.padEnd(7)} ratio p95 ${ratio.toFixed(2).padStart(6)} x   (with / before)`);
      runRatios[kind].push(ratio);
      worstMath = Math.max(worstMath, pct(r.withConstructs[kind].screen, 95));
      worstRatio = Math.max(worstRatio, ratio);
    }
  });
  console.log("mean ms per key by phase, all runs:");
  for (const kind of ["typing", "arrows"])
    for (const which of ["withConstructs", "before"])
      console.log(`  ${kind.padEnd(7)} ${(which === "before" ? "before" : "with").padEnd(7)} ${phaseLine(mathRuns.flatMap((r) => r[which][kind].phases))}`);
  // All runs' keys together: one p95 over rounds x keys per side, which a load spike in one run moves less.
  console.log(`all ${rounds} runs together                 p50         p95`);
  let pooledWorst = 0;
  let pooledRatio = 0;
  for (const kind of ["typing", "arrows"]) {
    const pooled = (which) => mathRuns.flatMap((r) => r[which][kind].screen);
    for (const [name, which] of [["with", "withConstructs"], ["before", "before"]])
      console.log(`all  ${kind.padEnd(7)} ${name.padEnd(7)} ${f(pct(pooled(which), 50))}  ${f(pct(pooled(which), 95))}`);
    const ratio = pct(pooled("withConstructs"), 95) / pct(pooled("before"), 95);
    const sorted = [...runRatios[kind]].sort((a, b) => a - b);
    const median = (sorted[(sorted.length - 1) >> 1] + sorted[sorted.length >> 1]) / 2;
    console.log(`all  ${kind.padEnd(7)} ratio p95 ${ratio.toFixed(2).padStart(6)} x   (with / before; median of the runs' ratios ${median.toFixed(2)} x)`);
    pooledWorst = Math.max(pooledWorst, pct(pooled("withConstructs"), 95));
    pooledRatio = Math.max(pooledRatio, ratio);
  }
  const verdict = (ms, x) => `${ms < 16 && x <= 1.3 ? "met" : "missed"} (${ms.toFixed(2)} ms, ${x.toFixed(2)} x)`;
  console.log(`target p95 < 16 ms and within 1.3 x, worst single run: ${verdict(worstMath, worstRatio)}`);
  console.log(`target p95 < 16 ms and within 1.3 x, all runs' keys together: ${verdict(pooledWorst, pooledRatio)}`);
  console.log("");
  console.log(`Opening a note of 500 inline formulas until the ${openCold.count} in view are typeset:`);
  console.log(`  first in the page (KaTeX fetched) ${f(openCold.ms)}    again ${f(openWarm.ms)}`);
}
