// Tables in the note editor: a note with 20 KB of text above a 50 × 10 table. Typing in a cell,
// typing in the paragraph right above the table (with the table in view), and the write of a
// cell edit into the note (what happens 120 ms after the last key), each next to a plain
// CodeMirror editor with the same text typed at the same place; and how often typing above
// rebuilt the grid (table elements and cell editors made while typing).
// The editors take turns for several rounds in one browser, so a load that comes and goes on the
// machine falls on both alike; every figure pools the rounds, warm (after a warm-up round of
// both that is not counted, and each run after a warm-up of keys).
// Not a test: it prints p50/p95, the ratios, the p95 of each round and the rebuild counts.
//   node bench/editor-tables.mjs [keys per run, default 100] [rounds, default 3]
import { openEditorPage } from "../ui/editor/tests/browser/harness.mjs";
import { loadavg } from "node:os";
import { installFrameProbe, measureEvents, ms, pct } from "./support/frames.mjs";

const count = Number(process.argv[2] ?? 100);
const rounds = Number(process.argv[3] ?? 3);
const rows = 50;
const cols = 10;

function note() {
  const parts = ["# Tables\n\n"];
  let n = 0;
  while (parts.join("").length < 20 * 1024) {
    n++;
    parts.push(`Paragraph ${n} above the table, with **bold**, *emphasis*, \`code\` and a [link](https://example.org/${n}).\n\n`);
  }
  parts.push("Right above the table.\n\n");
  const row = (cells) => "| " + cells.join(" | ") + " |";
  const header = Array.from({ length: cols }, (_, c) => `Column ${c + 1}`);
  const lines = [row(header), row(header.map(() => "---"))];
  for (let r = 0; r < rows; r++) lines.push(row(Array.from({ length: cols }, (_, c) => `r${r + 1}c${c + 1} **x**`)));
  parts.push(lines.join("\n") + "\n\nAfter the table.\n");
  return parts.join("");
}

const doc = note();
// Other work on the machine inflates every figure: the load goes with them.
const load = () => loadavg().map((l) => l.toFixed(2)).join(", ");
const loadBefore = load();
const cellText = `r25c5 **x**`;
const { page, close } = await openEditorPage({ viewport: { width: 1200, height: 800 } });
await installFrameProbe(page, "keydown", "benchwrite");
const settle = (t) => new Promise((r) => setTimeout(r, t));
const keys = (i) => "abcdefghij"[i % 10];

/** Counts table wrappers and cell editors added to the page from now on. */
const countBuilds = () =>
  page.evaluate(() => {
    window.tableBuilds = { tables: 0, cells: 0 };
    if (window.tableBuildObserver) return;
    window.tableBuildObserver = new MutationObserver((records) => {
      for (const r of records)
        for (const n of r.addedNodes) {
          if (!(n instanceof Element)) continue;
          window.tableBuilds.tables += n.matches(".cm-lp-table-wrap") ? 1 : n.querySelectorAll(".cm-lp-table-wrap").length;
          window.tableBuilds.cells += n.matches(".cm-lp-cell-editor") ? 1 : n.querySelectorAll(".cm-lp-cell-editor").length;
        }
    });
    window.tableBuildObserver.observe(document.body, { childList: true, subtree: true });
  });

async function mountNote(plain) {
  const start = Date.now();
  await page.evaluate((doc, plain) => (plain ? window.editorPage.mountPlain(doc) : window.editorPage.mount({ value: doc })), doc, plain);
  await page.evaluate(() => window.editorPage.parseTo(window.editorPage.view().state.doc.length));
  if (!plain) {
    // The grid is drawn once it comes into view.
    await page.evaluate(() => {
      const view = window.editorPage.view();
      const at = view.state.doc.toString().indexOf("| Column");
      view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
    });
    await page.waitForSelector(`[data-cell="25:4"]`, { timeout: 60000 });
  }
  const drawn = Date.now() - start;
  await settle(500);
  return drawn;
}

/** Puts the cursor at `offset` into `needle` and shows the place. */
async function placeCursor(needle, offset) {
  await page.evaluate(
    (needle, offset) => {
      const view = window.editorPage.view();
      const at = view.state.doc.toString().indexOf(needle) + offset;
      view.dispatch({ selection: { anchor: at }, effects: [] });
      view.focus();
      const line = view.lineBlockAt(at);
      view.scrollDOM.scrollTop = Math.max(0, line.top - 120);
    },
    needle,
    offset,
  );
  await settle(300);
}

async function clickCellEnd(key) {
  await page.evaluate((key) => document.querySelector(`[data-cell="${key}"]`).scrollIntoView({ block: "center" }), key);
  await settle(200);
  const box = await (await page.$(`[data-cell="${key}"] .cm-lp-cell-editor`)).boundingBox();
  await page.mouse.click(box.x + box.width * 0.8, box.y + box.height / 2);
  await page.waitForFunction((key) => document.activeElement?.closest("[data-cell]")?.dataset.cell === key, {}, key);
}

const measured = { inCell: [], writes: [], above: [], plainCell: [], plainAbove: [] };
const warmUp = { inCell: [], writes: [], above: [], plainCell: [], plainAbove: [] };
const builds = { tables: 0, cells: 0 };
const draws = [];
let intact = 0;
// Round 0 is a warm-up round of both editors, not counted: the page's first round of each
// kind of key runs code the engine has not optimised yet, for the baseline as much as for
// the note editor (its p95 is printed apart).
for (let round = 0; round <= rounds; round++) {
  const runs = round === 0 ? warmUp : measured;
  // NoteEditor with the grid.
  const drawn = await mountNote(false);
  if (round > 0) draws.push(drawn);
  await clickCellEnd("25:4");
  runs.inCell.push(await measureEvents(page, count, (i) => page.keyboard.press(keys(i))));
  await settle(300);
  // A write per measured event: a key into the cell, then the write the pause would make.
  runs.writes.push(
    await measureEvents(page, Math.min(count, 100), async (i) => {
      await page.keyboard.press(keys(i));
      await page.evaluate(() => {
        window.dispatchEvent(new Event("benchwrite"));
        window.editorPage.flushTables();
      });
    }),
  );
  await placeCursor("Right above the table.", "Right above".length);
  await countBuilds();
  runs.above.push(await measureEvents(page, count, (i) => page.keyboard.press(keys(i))));
  // Rebuilds count in every round, the warm-up's included.
  const made = await page.evaluate(() => window.tableBuilds);
  builds.tables += made.tables;
  builds.cells += made.cells;
  intact = await page.evaluate(() => document.querySelectorAll(".cm-lp-cell-editor").length);

  // Plain CodeMirror: the same keys into the table's source at the same cell, and above it.
  await mountNote(true);
  await placeCursor(cellText, cellText.length);
  runs.plainCell.push(await measureEvents(page, count, (i) => page.keyboard.press(keys(i))));
  await placeCursor("Right above the table.", "Right above".length);
  runs.plainAbove.push(await measureEvents(page, count, (i) => page.keyboard.press(keys(i))));
}
await close();

const runs = measured;
const pooled = (list) => ({ screen: list.flatMap((r) => r.screen), all: list.flatMap((r) => r.all) });
const inCell = pooled(runs.inCell);
const writes = pooled(runs.writes);
const above = pooled(runs.above);
const plainCell = pooled(runs.plainCell);
const plainAbove = pooled(runs.plainAbove);
const byRound = (list) => list.map((r) => pct(r.screen, 95).toFixed(1)).join(" / ");

console.log(
  `A note with ${(doc.indexOf("| Column") / 1024).toFixed(1)} KB of text above a ${rows} × ${cols} table, ${count} keys per run, ${rounds} rounds after a warm-up round (headless Chromium)`,
);
console.log(`load average before: ${loadBefore}; after: ${load()}`);
console.log(`draw of the note with its grid (${rows + 1} × ${cols} cell editors), each round: ${draws.join(" / ")} ms`);
console.log("                              until on screen        with the work right after the frame");
console.log("                                p50         p95         p95      p95 of each round");
const line = (name, r, list) =>
  console.log(`${name.padEnd(29)} ${ms(pct(r.screen, 50))}  ${ms(pct(r.screen, 95))}  ${ms(pct(r.all, 95))}      ${byRound(list)}`);
const ratio = (a, b) =>
  console.log(
    `${"  ratio (NoteEditor / plain)".padEnd(29)} ${(pct(a.screen, 50) / pct(b.screen, 50)).toFixed(2).padStart(7)} x  ${(pct(a.screen, 95) / pct(b.screen, 95)).toFixed(2).padStart(7)} x`,
  );
line("typing in a cell: NoteEditor", inCell, runs.inCell);
line("  plain CM, in the source", plainCell, runs.plainCell);
ratio(inCell, plainCell);
line("typing above: NoteEditor", above, runs.above);
line("  plain CM", plainAbove, runs.plainAbove);
ratio(above, plainAbove);
line("a cell's write into the note", writes, runs.writes);
const first = (name) => pct(warmUp[name][0].screen, 95).toFixed(1);
console.log(
  `warm-up round, not counted, p95: in a cell ${first("inCell")} (plain ${first("plainCell")}), above ${first("above")} (plain ${first("plainAbove")}), a cell's write ${first("writes")} ms`,
);
console.log(`grid rebuilt while typing above: ${builds.tables} table elements and ${builds.cells} cell editors made (${intact} cell editors shown)`);
const worst = Math.max(pct(inCell.screen, 95), pct(above.screen, 95));
console.log(`target p95 < 16 ms per key and no rebuild: ${worst < 16 && builds.tables === 0 ? "met" : "missed"} (${worst.toFixed(2)} ms)`);
