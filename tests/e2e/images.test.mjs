// Images in a note, in the real program: a relative link is read from the library folder through
// the local-file protocol and drawn; an image file dropped on the editor is stored in the note's
// "assets" folder and linked where it fell.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { startWithMain, waitFor } from "./harness.mjs";

const shots = process.env.QUORIN_SCREENSHOTS;

// A 2 x 2 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR42mP8z8DwnwEIGBlhAkYMAQBIqwT/ugsMYgAAAABJRU5ErkJggg==",
  "base64",
);

let app, main, noteDir, mdFile;
after(() => app?.stop());
before(async () => {
  ({ app, main } = await startWithMain());
  await waitFor("the tree", () => main.evaluate(() => (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) > 0));
  noteDir = path.join(app.dataDir, "Notebooks", "开始使用", "从这里开始");
  mdFile = path.join(noteDir, "从这里开始.md");
  fs.mkdirSync(path.join(noteDir, "assets"), { recursive: true });
  fs.writeFileSync(path.join(noteDir, "assets", "红 点.png"), PNG);
  fs.writeFileSync(mdFile, "# 从这里开始\n\n前面的文字。\n\n![红点|120](<assets/红 点.png>)\n\n后面的文字。\n");
  for (const text of ["开始使用", "从这里开始"]) {
    const row = await waitFor(`the row ${text}`, async () => {
      for (const el of await main.$$(".jq-interim__row")) if ((await el.evaluate((e) => e.textContent)) === text) return el;
      return null;
    });
    await row.click();
  }
  await waitFor("the editor", () => main.$(".jq-interim-note .cm-content"));
});

test("a relative link is served by the local-file protocol and drawn", async () => {
  const image = await waitFor("the drawn image", () =>
    main.evaluate(() => {
      const img = document.querySelector(".cm-lp-image");
      return img && img.complete && img.naturalWidth > 0 ? { src: img.src, width: img.naturalWidth, shown: img.getBoundingClientRect().width } : null;
    }),
  );
  assert.ok(image.src.startsWith("quorin-file://localhost/"), image.src);
  assert.equal(image.width, 2);
  assert.equal(Math.round(image.shown), 120);
  assert.equal(await main.$eval(".jq-image-error", (e) => e.hidden), true);
  if (shots) await main.screenshot({ path: path.join(shots, "image-drawn.png") });
});

test("an image file dropped on the editor is stored in the note's assets and linked at the drop point", async () => {
  const dropped = path.join(app.home, "dropped.png");
  fs.writeFileSync(dropped, PNG);
  const before = new Set(fs.readdirSync(path.join(noteDir, "assets")));
  // The drop point: the start of the line "前面的文字。".
  const at = await main.evaluate(() => {
    const line = [...document.querySelectorAll(".cm-line")].find((l) => l.textContent === "前面的文字。");
    const r = line.getBoundingClientRect();
    return { x: Math.round(r.left + 1), y: Math.round(r.top + r.height / 2) };
  });
  // A drag from outside the page, as the system hands it over, with the file's path.
  const cdp = await main.createCDPSession();
  const data = { items: [], files: [dropped], dragOperationsMask: 1 };
  for (const type of ["dragEnter", "dragOver", "drop"]) await cdp.send("Input.dispatchDragEvent", { type, ...at, data });
  const draft = () => main.evaluate(() => window.__QUORIN_TEST__.store.getState().noteDraft);
  const text = await waitFor("the link in the text", async () => {
    const t = await draft();
    return /!\[dropped\.png\]\(assets\/[^)]+\)/.test(t) ? t : null;
  });
  const link = /!\[dropped\.png\]\((assets\/[^)]+)\)/.exec(text)[1];
  assert.equal(text, `# 从这里开始\n\n![dropped.png](${link})\n前面的文字。\n\n![红点|120](<assets/红 点.png>)\n\n后面的文字。\n`);
  const added = fs.readdirSync(path.join(noteDir, "assets")).filter((f) => !before.has(f));
  assert.deepEqual(added.map((f) => "assets/" + f), [link]);
  assert.deepEqual(fs.readFileSync(path.join(noteDir, link)), PNG);
  // Saved, the note on disk links the stored file.
  await main.evaluate(() => window.__QUORIN_TEST__.store.saveDraft());
  assert.equal(fs.readFileSync(mdFile, "utf8"), text);
  if (shots) await main.screenshot({ path: path.join(shots, "image-dropped.png") });
});
