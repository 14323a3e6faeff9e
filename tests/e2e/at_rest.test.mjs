// What a note page costs while nobody types, read from the engine's own trace of the real page:
// each second the status bar's clock lays out its own box, not the page, and a blink of the
// editor's caret restyles the caret alone and lays out nothing.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, test } from "node:test";
import { selectNote, startWithMain, waitFor } from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let app, main;
after(() => app?.stop());

/** A note of 200 paragraphs, made on disk and opened in the main window. */
async function openLongNote() {
  ({ app, main } = await startWithMain());
  await waitFor("the tree", () =>
    main.evaluate(
      () =>
        (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) > 0,
    ),
  );
  const name = "静置";
  const dir = path.join(app.dataDir, "Notebooks", "开始使用", name);
  fs.mkdirSync(dir, { recursive: true });
  const text = Array.from(
    { length: 200 },
    (_, i) => `第 ${i} 段：本地优先的 **Markdown** 笔记，lorem ipsum ${i}.`,
  ).join("\n\n");
  fs.writeFileSync(path.join(dir, `${name}.md`), `# ${name}\n\n${text}\n`);
  await selectNote(main, `开始使用/${name}`);
  await waitFor("the note's text", () =>
    main.$$eval(".jq-note__content .cm-line", (ls) =>
      ls.some((l) => l.textContent.startsWith("第 3 段")),
    ),
  );
}

/** The layouts (each one's roots as [width, height]) and the style recalculations (elements
 *  restyled) of the page over `ms`. */
async function traced(ms) {
  await main.tracing.start({
    categories: ["devtools.timeline", "disabled-by-default-devtools.timeline"],
  });
  await sleep(ms);
  const { traceEvents } = JSON.parse(
    Buffer.from(await main.tracing.stop()).toString("utf8"),
  );
  const layouts = traceEvents
    .filter((e) => e.name === "Layout" && e.ph === "X")
    .map((e) =>
      (e.args?.endData?.layoutRoots ?? []).map(({ quads }) => [
        Math.round(quads[0][2] - quads[0][0]),
        Math.round(quads[0][5] - quads[0][1]),
      ]),
    );
  const restyled = traceEvents
    .filter((e) => e.name === "UpdateLayoutTree" && e.ph === "X")
    .map((e) => e.args?.elementCount ?? 0);
  return { layouts, restyled };
}

const smallBox = ([width, height]) => width <= 200 && height <= 40;

test("each second the clock lays out only its own box; a blink of the caret restyles the caret alone and lays out nothing", async () => {
  await openLongNote();
  await main.evaluate(() => document.activeElement?.blur());
  await sleep(1200);
  const idle = await traced(3200);
  assert.ok(
    idle.layouts.length >= 2,
    `the clock's seconds were laid out: ${JSON.stringify(idle)}`,
  );
  assert.ok(
    idle.layouts.every((roots) => roots.length > 0 && roots.every(smallBox)),
    `only the clock's box, never the page: ${JSON.stringify(idle.layouts)}`,
  );
  // Its text stands on the bar's line, as the other items' texts do.
  const [clockTop, pathTop] = await main.evaluate(() =>
    [".jq-note-statusbar__clock-text", ".jq-note-statusbar__path"].map(
      (s) => document.querySelector(s).getBoundingClientRect().top,
    ),
  );
  assert.ok(
    Math.abs(clockTop - pathTop) <= 1.5,
    `the clock's text at ${clockTop}, the location's at ${pathTop}`,
  );

  await main.focus(".jq-note__content .cm-content");
  await main.keyboard.press("ArrowDown");
  await sleep(300);
  const blinking = await traced(3200);
  assert.ok(
    blinking.restyled.length >= 4,
    `the caret blinked: ${JSON.stringify(blinking)}`,
  );
  assert.ok(
    blinking.restyled.every((n) => n <= 3),
    `a blink restyles the caret's few elements: ${JSON.stringify(blinking.restyled)}`,
  );
  assert.ok(
    blinking.layouts.every((roots) => roots.every(smallBox)),
    `no layout but the clock's: ${JSON.stringify(blinking.layouts)}`,
  );
});

test("a page can have its garbage collected at once", async () => {
  if (!main) await openLongNote();
  const cdp = await main.createCDPSession();
  const used = async () =>
    (await cdp.send("Runtime.getHeapUsage")).usedSize / 2 ** 20;
  // About 30 MiB of strings held, then dropped: at rest nothing would collect them.
  await main.evaluate(() => {
    window.__heldForTest = Array.from({ length: 30000 }, (_, i) =>
      `${i}:`.padEnd(1000, "x"),
    );
  });
  await main.evaluate(() => {
    window.__heldForTest = null;
  });
  const before = await used();
  await main.evaluate(() => window.__QUORIN_SHELL__.collectGarbage());
  const after = await used();
  assert.ok(
    before - after > 8,
    `the heap held ${before.toFixed(1)} MiB before the collection, ${after.toFixed(1)} after`,
  );
  await cdp.detach();
});
