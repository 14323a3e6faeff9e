// Seeded random editing sessions over notes with tables, lists, quotes, code, images and
// display math: clicks on lines and beside the grid, the image, the code box and the math,
// typing, Enter, Backspace, Delete and arrows, pair and block commands, and a callout made
// over a selection, undone and redone, then Backspace. After every step: the caret is drawn
// at the selection, typed text stands together before the caret, a pair command leaves code
// as it is, no key throws, and every top-level block away from the changed lines keeps its
// kind. After every session: undo all the way gives the starting text back.
// RANDOM_SEED=N runs the sessions from seed N on (1 by default).
import assert from "node:assert/strict";

const notes = [
  [
    "# 线性方程组",
    "",
    "消元法的步骤：",
    "",
    "1. 第一步：写出增广矩阵",
    "2. 第二步：回代求解",
    "",
    "| 方法 | 复杂度 | 备注 |",
    "| --- | :---: | ---: |",
    "| 高斯消元 | O(n³) | 通用 |",
    "| LU 分解 | O(n³) | 多个右端 |",
    "",
    "> Note: a quote",
    "> with a second line",
    "",
    "```python",
    "import numpy as np",
    "x = np.linalg.solve(A, b)",
    "```",
    "",
    "- [ ] 复习",
    "- [x] 练习",
    "",
    "结尾的段落。",
  ].join("\n"),
  [
    "# Release checklist",
    "",
    "Before tagging, check each item:",
    "",
    "- build passes",
    "  - on every platform",
    "- docs updated",
    "",
    "> [!note:#fff6d6:lightbulb] Remember",
    "> ```sh",
    "> ls",
    "> pwd",
    "> ```",
    "",
    "| Option | Default | Meaning |",
    "| --- | --- | --- |",
    "| `jobs` | 3 | parallel builds |",
    "",
    "## Notes",
    "",
    "Plain text with **bold** and *italic* words.",
  ].join("\n"),
  // IMAGE stands for an image's address, made by the page.
  [
    "# 几何笔记",
    "",
    "勾股定理的图：",
    "",
    "![直角三角形](IMAGE)",
    "",
    "由图可得",
    "",
    "$$",
    "a^2 + b^2 = c^2",
    "$$",
    "",
    "```js",
    "const c = Math.hypot(a, b);",
    "console.log(c);",
    "```",
    "",
    "- 推论一",
    "- 推论二",
    "",
    "> 引用：证明见书",
    "",
    "最后一段，含 `inline code` 与 $x$。",
  ].join("\n"),
];

const words = ["hello", "新", "abc def", "第二步", "x"];
const keys = ["Enter", "Backspace", "Delete", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Home", "End"];
const pairKeys = ["Control+b", "Control+i", "Control+Shift+x"];
const blockCommands = [{ type: "ol" }, { type: "ul" }, { type: "insert", kind: "hr" }, { type: "insert", kind: "quote" }];

function rng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** The lines an edit from `before` to `after` touched, in `before`'s positions. */
function changedLines(before, after) {
  let p = 0;
  while (p < before.length && p < after.length && before[p] === after[p]) p++;
  let s = 0;
  while (s < before.length - p && s < after.length - p && before[before.length - 1 - s] === after[after.length - 1 - s]) s++;
  const from = before.lastIndexOf("\n", p - 1) + 1;
  const endAt = before.indexOf("\n", before.length - s);
  return { from, to: endAt < 0 ? before.length : endAt, delta: after.length - before.length };
}

/** Top-level blocks wholly before or after the touched lines that lost their kind. A block
 *  below that an edited block takes in as it stands (a lazy continuation line under a list
 *  item the text was typed into) is part of the edit; one above never is. */
function changedKinds(oldBlocks, newBlocks, lines) {
  const at = new Map(newBlocks.map((b) => [b.from, b.name]));
  // The blocks the changed lines are in now (an Enter may start one there, as "> x" moved to
  // a line start starts a quote).
  const edited = newBlocks.filter((b) => b.from <= lines.to + lines.delta && b.to >= lines.from);
  const out = [];
  for (const b of oldBlocks) {
    if (b.to < lines.from) {
      if (at.get(b.from) !== b.name) out.push(`${b.name} at ${b.from} became ${at.get(b.from) ?? "nothing"}`);
    } else if (b.from > lines.to) {
      const from = b.from + lines.delta;
      const merged = !at.has(from) && edited.some((e) => e.to >= from);
      if (at.get(from) !== b.name && !merged) out.push(`${b.name} at ${b.from} became ${at.get(from) ?? "nothing"}`);
    }
  }
  return out;
}

export default function randomEditTests({ test, page, press, errors }) {
  const text = () => page.evaluate(() => window.editorPage.text());
  const blocks = () => page.evaluate(() => window.editorPage.blocks());
  const head = () => page.evaluate(() => window.editorPage.selection().head);
  const apply = (command) => page.evaluate((c) => window.editorPage.handle().applyFormat(c), command);

  async function clickLine(rand) {
    const boxes = await page.evaluate(() =>
      [...document.querySelectorAll(".cm-content > .cm-line")]
        .map((l) => l.getBoundingClientRect())
        .filter((r) => r.top > 0 && r.bottom < window.innerHeight && r.width > 0)
        .map((r) => [r.left, r.top, r.width, r.height]),
    );
    if (!boxes.length) return;
    const [x, y, w, h] = boxes[Math.floor(rand() * boxes.length)];
    await page.mouse.click(x + 2 + rand() * Math.max(1, w - 4), y + h / 2);
  }

  async function clickBesideGrid(rand) {
    const wraps = await page.$$(".cm-lp-table-wrap");
    if (!wraps.length) return;
    const wrap = await wraps[Math.floor(rand() * wraps.length)].boundingBox();
    if (!wrap || wrap.y < 0 || wrap.y + wrap.height > 700) return;
    await page.mouse.click(wrap.x + wrap.width + 8, wrap.y + 4 + rand() * (wrap.height - 8));
  }

  /** A click a few pixels right of or below an image, a code box or a display formula's lines. */
  async function clickBesideWidget(rand) {
    const boxes = await page.evaluate(() =>
      [
        ...document.querySelectorAll(".cm-lp-image-wrap, .cm-line.cm-lp-codeblock-content-first, .cm-line.cm-lp-codeblock-content-last"),
        ...[...document.querySelectorAll(".cm-content > .cm-line")].filter((l) => /^\$\$|\^2/.test(l.textContent)),
      ]
        .map((e) => e.getBoundingClientRect())
        .filter((r) => r.top > 0 && r.bottom < window.innerHeight - 10 && r.width > 0)
        .map((r) => [r.left, r.top, r.right, r.bottom]),
    );
    if (!boxes.length) return;
    const [left, top, right, bottom] = boxes[Math.floor(rand() * boxes.length)];
    if (rand() < 0.5) await page.mouse.click(Math.min(right + 3 + rand() * 6, 990), top + 2 + rand() * (bottom - top - 4));
    else await page.mouse.click(left + 4 + rand() * 30, bottom + 1 + rand() * 4);
  }

  /** From the end of a line down a few lines, made a callout, undone, redone twice, then Backspace. */
  async function calloutUndoRedo(rand) {
    await press("End");
    for (let i = 1 + Math.floor(rand() * 3); i > 0; i--) await press("Shift+ArrowDown");
    await page.evaluate(() => window.editorPage.handle().insertCallout());
    await press("Control+z", "Control+y", "Control+y", "Backspace");
  }

  async function typeWord(rand) {
    const word = words[Math.floor(rand() * words.length)];
    await page.keyboard.type(word);
    return word;
  }

  test("random editing sessions: the caret is drawn at the selection, typed text stays together, the blocks around keep their kinds, undo gives the start back", async () => {
    const sessions = 8;
    const steps = 60;
    const firstSeed = Number(process.env.RANDOM_SEED ?? 1);
    const failures = [];
    let actions = 0;
    const image = await page.evaluate(() => window.editorPage.pngDataUrl(160, 60));
    for (let seed = firstSeed; seed < firstSeed + sessions; seed++) {
      const rand = rng(seed);
      const start = notes[(seed - 1) % notes.length].replace("IMAGE", image);
      await page.evaluate((value) => window.editorPage.mount({ value }), start);
      await page.evaluate(() => {
        const view = window.editorPage.view();
        view.dispatch({ selection: { anchor: view.state.doc.length } });
        view.focus();
      });
      for (let step = 0; step < steps && failures.length === 0; step++) {
        const before = await text();
        const oldBlocks = await blocks();
        const r = rand();
        let action;
        let typed = null;
        let codeBefore = null;
        errors.length = 0;
        if (r < 0.17) {
          action = "click a line";
          await clickLine(rand);
        } else if (r < 0.22) {
          action = "click beside a grid";
          await clickBesideGrid(rand);
        } else if (r < 0.3) {
          action = "click beside an image, a code box or a formula";
          await clickBesideWidget(rand);
        } else if (r < 0.33) {
          action = "callout over lines, undo, redo twice, Backspace";
          await calloutUndoRedo(rand);
        } else if (r < 0.55) {
          typed = await typeWord(rand);
          action = `type ${JSON.stringify(typed)}`;
        } else if (r < 0.85) {
          action = keys[Math.floor(rand() * keys.length)];
          await press(action);
        } else if (r < 0.95) {
          const key = pairKeys[Math.floor(rand() * pairKeys.length)];
          if (await page.evaluate(() => window.editorPage.inCode())) codeBefore = before;
          await press(key);
          if (codeBefore !== null && (await text()) !== codeBefore) failures.push(`seed ${seed}, step ${step}: ${key} in code changed the text`);
          typed = await typeWord(rand);
          action = `${key} then ${JSON.stringify(typed)}`;
        } else {
          const command = blockCommands[Math.floor(rand() * blockCommands.length)];
          action = JSON.stringify(command);
          await apply(command);
        }
        actions++;
        if (process.env.RANDOM_TRACE)
          console.log(`        ${seed}/${step} ${action} → ${JSON.stringify(await page.evaluate(() => window.editorPage.selection()))}`);
        const after = await text();
        const where = `seed ${seed}, step ${step} (${action})`;
        if (errors.length) failures.push(`${where}: page errors: ${errors.join("; ")}`);
        if (!(await page.evaluate(() => window.editorPage.caretDrawn()))) {
          const around = await page.evaluate(() => {
            const view = window.editorPage.view();
            const line = view.state.doc.lineAt(view.state.selection.main.head);
            return `line ${line.number} ${JSON.stringify(line.text)} at ${view.state.selection.main.head - line.from}`;
          });
          failures.push(`${where}: the caret is not drawn at the selection (${around})\n${JSON.stringify(after)}`);
        }
        const at = await head();
        if (typed && after.slice(at - typed.length, at) !== typed) {
          failures.push(`${where}: typed text not together before the caret: ${JSON.stringify(after.slice(at - 20, at + 5))}`);
        }
        if (before !== after) {
          const lost = changedKinds(oldBlocks, await blocks(), changedLines(before, after));
          if (lost.length) failures.push(`${where}: ${lost.join("; ")}\n${JSON.stringify(before)}\n→ ${JSON.stringify(after)}`);
        }
      }
      // Undo all the way: the starting text comes back.
      for (let i = 0; i < 3 * steps && (await text()) !== start; i++) await press("Control+z");
      if ((await text()) !== start && failures.length === 0) failures.push(`seed ${seed}: undo all the way gives ${JSON.stringify(await text())}`);
    }
    console.log(`        ${sessions} sessions from seed ${firstSeed}, ${actions} actions`);
    assert.deepEqual(failures, []);
  });
}
