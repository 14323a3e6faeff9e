// The note page on a 1 MB note, in the program's own web view (the test build, Chromium 102):
//  - opening: from choosing the note (as its row in the notes list does) to the first frame with
//    the editor editable, next to one read_note plus a bare CodeMirror editor with its text;
//  - typing: main-thread time per key inside the real note page (outline open, status bar,
//    drafts, autosave), next to NoteEditor alone with the same text in the same web view, and the
//    floor this web view sets: plain CodeMirror with the stock Markdown parser, and with no
//    grammar at all. Each line also splits the time into the rendering phases (mean per key).
// Not a test: it prints medians and percentiles with the ratio to the baseline. Every kind gets
// an unmeasured warm-up first, and the kinds alternate.
//   node bench/note-page.mjs [opening runs, default 7] [keys, default 200] [typing rounds, default 1]
//     [kinds, default page,alone,plain,bare]
// The typing kinds take turns for the given rounds, and each figure is over all of its keys.
import fs from "node:fs";
import { loadavg } from "node:os";
import path from "node:path";
import { startWithMain, waitFor } from "../tests/e2e/harness.mjs";
import { installFrameProbe, measureEvents, ms as f, pct, phaseLine } from "./support/frames.mjs";

const runs = Number(process.argv[2] ?? 7);
const keys = Number(process.argv[3] ?? 200);
const rounds = Number(process.argv[4] ?? 1);
const kinds = (process.argv[5] ?? "page,alone,plain,bare").split(",");
const NOTEBOOK = "工作与计划";
const NAME = "Bench";
const notePath = `${NOTEBOOK}/${NAME}`;

function note(size) {
  const parts = [`# ${NAME}\n\n`];
  let length = parts[0].length;
  for (let n = 1; length < size; n++) {
    const section = [
      `## Section ${n}\n`,
      `Some **bold** text, some *emphasis*, \`inline code\`, a [link](https://example.org/${n}) and ==marked== words.\n\n`,
      `- first item\n- second item with **bold**\n  - nested item\n- [ ] open task\n\n`,
      `| name | value |\n| --- | --- |\n| a${n} | ${n} |\n\n`,
      "```js\n" + `function f${n}(a) {\n  return a + ${n};\n}\n` + "```\n\n",
      `> A quote in section ${n}.\n\n### Sub ${n}\n\nClosing paragraph of section ${n}.\n\n`,
    ].join("");
    parts.push(section);
    length += section.length;
  }
  return parts.join("");
}

const median = (list) => pct(list, 50);
const load = () => loadavg().map((l) => l.toFixed(2)).join(", ");
const loadBefore = load();
const text = note(1024 * 1024);
const { app, main } = await startWithMain();
try {
  await waitFor("the tree", () => main.evaluate(() => (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) > 0));
  const dir = path.join(app.dataDir, "Notebooks", notePath);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, NAME + ".md"), text);
  await main.setViewport({ width: 1200, height: 800 });
  await main.evaluate(() => window.__QUORIN_TEST__.store.refresh());

  // ---- opening ----------------------------------------------------------------------------
  const openPage = () =>
    main.evaluate(async (p) => {
      const { store, drafts } = window.__QUORIN_TEST__;
      await store.select("workspaceHome");
      drafts.pruneClosed(new Set());
      await new Promise((r) => setTimeout(r, 300));
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      const started = performance.now();
      void store.select({ note: p });
      for (;;) {
        await frame();
        const content = document.querySelector(".jq-note__content .cm-content");
        if (content?.getAttribute("contenteditable") === "true" && content.querySelector(".cm-line")) break;
      }
      // The frame that shows it.
      await frame();
      return performance.now() - started;
    }, notePath);
  const openBare = () =>
    main.evaluate(async (p) => {
      const bench = await window.__QUORIN_TEST__.bench();
      bench.unmountBench();
      await new Promise((r) => setTimeout(r, 300));
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      const started = performance.now();
      await bench.mountPlain(() => window.__QUORIN_SHELL__.invoke("read_note", { path: p }));
      await frame();
      await frame();
      const took = performance.now() - started;
      bench.unmountBench();
      return took;
    }, notePath);

  const log = (...a) => process.env.BENCH_DEBUG && console.error(...a);
  log("warm-up page", await openPage());
  log("warm-up bare", await openBare());
  const page = [];
  const bare = [];
  for (let i = 0; i < runs; i++) {
    page.push(await openPage());
    bare.push(await openBare());
  }

  // ---- typing -----------------------------------------------------------------------------
  await installFrameProbe(main, "keydown");
  const settle = (ms) => new Promise((r) => setTimeout(r, ms));

  async function typeRun(kind) {
    if (kind === "page") {
      await main.evaluate(async (p) => {
        const { store, bench } = window.__QUORIN_TEST__;
        (await bench()).unmountBench();
        await store.select({ note: p });
      }, notePath);
      await waitFor("the editor", () => main.$(".jq-note__content .cm-content[contenteditable=true]"));
      if (!(await main.$(".jq-note__outline"))) await main.click('.jq-title-toggle[aria-label="标题大纲"]');
      await waitFor("the outline filled", () => main.$(".jq-note__outline-item"), { timeout: 30000 });
    } else {
      await main.evaluate(
        async (t, kind) => {
          const bench = await window.__QUORIN_TEST__.bench();
          if (kind === "alone") bench.mountEditor(t);
          else bench.mountPlainEditor(t, kind === "plain");
        },
        text,
        kind,
      );
    }
    const root = kind === "page" ? ".jq-note__content" : "#jq-bench";
    // The cursor into a paragraph in the middle of the note, by a click on a line drawn there.
    await main.evaluate((r) => {
      const scroller = document.querySelector(r + " .cm-scroller");
      scroller.scrollTop = scroller.scrollHeight / 2;
    }, root);
    await settle(500);
    // The line after the middle, brought to the middle of the view, and a line drawn inside the
    // scroller's box and the window (the editor draws lines beyond both). A loaded machine may
    // take a while to draw them: tried again for some seconds.
    let line = null;
    for (let attempt = 0; attempt < 10 && !line; attempt++) {
      await main.evaluate((r) => {
        const lines = [...document.querySelectorAll(r + " .cm-line")].filter((l) => /^Closing paragraph/.test(l.textContent));
        if (lines.length) lines[Math.floor(lines.length / 2)].scrollIntoView({ block: "center" });
        else document.querySelector(r + " .cm-scroller").scrollTop += 400; // none drawn here: a little further on
      }, root);
      await settle(500);
      line = await main.evaluate((r) => {
        const box0 = document.querySelector(r + " .cm-scroller").getBoundingClientRect();
        const view = { top: Math.max(0, box0.top), bottom: Math.min(innerHeight, box0.bottom) };
        const boxes = [...document.querySelectorAll(r + " .cm-line")]
          .filter((l) => /^Closing paragraph/.test(l.textContent))
          .map((l) => l.getBoundingClientRect())
          .filter((b) => b.top + b.height / 2 >= view.top + 10 && b.top + b.height / 2 <= view.bottom - 10);
        const box = boxes[0];
        return box ? { x: box.x + 40, y: box.y + box.height / 2 } : null;
      }, root);
    }
    if (!line) throw new Error("no paragraph line in view");
    await main.mouse.click(line.x, line.y);
    await settle(1500);
    return measureEvents(main, keys, (i) => main.keyboard.press("abcdefghij"[i % 10]));
  }
  for (const kind of kinds) await typeRun(kind);
  const typing = {};
  for (let round = 0; round < rounds; round++) {
    for (const kind of kinds) {
      // A run whose keys drew nothing (the click missed the editor) is taken again, once.
      let run = await typeRun(kind);
      if (run.unpainted > keys / 10) run = await typeRun(kind);
      if (run.unpainted > keys / 10) throw new Error(`${kind}: ${run.unpainted} of ${keys} keys drew nothing`);
      const all = (typing[kind] ??= { screen: [], phases: [] });
      all.screen.push(...run.screen);
      all.phases.push(...run.phases);
    }
  }

  const size = (text.length / 1048576).toFixed(2);
  if (runs > 0) {
    console.log(`Opening a ${size} MB note to the first editable frame, ${runs} runs after a warm-up (program's web view)`);
    console.log(`  note page                      median ${f(median(page))}   min ${f(Math.min(...page))}`);
    console.log(`  read_note + bare CodeMirror    median ${f(median(bare))}   min ${f(Math.min(...bare))}`);
    const openRatio = median(page) / median(bare);
    console.log(`  ratio ${openRatio.toFixed(2)} x (target within 1.5 x: ${openRatio <= 1.5 ? "met" : "missed"})`);
  }
  console.log(`Load average before ${loadBefore}, after ${load()}`);
  console.log(`Typing in the ${size} MB note, ${keys} keys x ${rounds} rounds after a warm-up: main-thread time per key until on screen`);
  console.log("                                    p50         p95");
  const names = { page: "note page (outline, status)", alone: "NoteEditor alone", plain: "plain CM (stock parser)", bare: "bare CM (no grammar)" };
  for (const kind of kinds) console.log(`  ${names[kind].padEnd(27)}  ${f(pct(typing[kind].screen, 50))}  ${f(pct(typing[kind].screen, 95))}`);
  console.log("  mean ms per key by phase:");
  for (const kind of kinds) console.log(`    ${kind.padEnd(6)} ${phaseLine(typing[kind].phases)}`);
  if (typing.page && typing.alone) {
    const p95 = pct(typing.page.screen, 95);
    const typeRatio = p95 / pct(typing.alone.screen, 95);
    console.log(`  p95 ratio ${typeRatio.toFixed(2)} x (target within 1.2 x: ${typeRatio <= 1.2 ? "met" : "missed"}; under 16 ms: ${p95 < 16 ? "met" : "missed"})`);
  }
} finally {
  await app.stop();
}
