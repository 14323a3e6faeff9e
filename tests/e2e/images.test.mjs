// Images in a note, in the real program's note page: a relative link is read from the library
// folder through the local-file protocol and drawn; an image file dropped on the editor, and a PNG
// chosen in the image dialog that the note page's insert handler (or the slash menu's "/图片")
// opens, are stored in the note's "assets" folder and linked.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { hasTestCommands, startWithMain, waitFor, selectNote } from "./harness.mjs";

const needsTestBuild = { skip: !hasTestCommands() && "needs the test build" };
const shots = process.env.QUORIN_SCREENSHOTS;

// A 2 x 2 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR42mP8z8DwnwEIGBlhAkYMAQBIqwT/ugsMYgAAAABJRU5ErkJggg==",
  "base64",
);
const NOTE = "开始使用/图片测试";

let app, main, noteDir, mdFile;
const draft = () => main.evaluate((p) => window.__QUORIN_TEST__.drafts.get(p)?.draft ?? null, NOTE);
const assets = () => fs.readdirSync(path.join(noteDir, "assets")).sort();

after(() => app?.stop());
before(async () => {
  ({ app, main } = await startWithMain());
  await waitFor("the tree", () => main.evaluate(() => (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) > 0));
  noteDir = path.join(app.dataDir, "Notebooks", NOTE);
  mdFile = path.join(noteDir, "图片测试.md");
  fs.mkdirSync(path.join(noteDir, "assets"), { recursive: true });
  fs.writeFileSync(path.join(noteDir, "assets", "红 点.png"), PNG);
  fs.writeFileSync(mdFile, "# 图片测试\n\n前面的文字。\n\n![红点|120](<assets/红 点.png>)\n\n后面的文字。\n");
  await selectNote(main, NOTE);
  await waitFor("the note's editor", () => main.$(".jq-note__content .cm-content"));
});

test("a relative link is served by the local-file protocol and drawn", async () => {
  const image = await waitFor("the drawn image", () =>
    main.evaluate(() => {
      const img = document.querySelector(".jq-note__content .cm-lp-image");
      return img && img.complete && img.naturalWidth > 0 ? { src: img.src, width: img.naturalWidth, shown: img.getBoundingClientRect().width } : null;
    }),
  );
  assert.ok(image.src.startsWith("quorin-file://localhost/"), image.src);
  assert.equal(image.width, 2);
  assert.equal(Math.round(image.shown), 120);
  assert.equal(await main.$eval(".jq-note__content .jq-image-error", (e) => e.hidden), true);
  if (shots) await main.screenshot({ path: path.join(shots, "image-drawn.png") });
});

test("a fresh start's sample note, opened from the sidebar, draws its logo without showing the load error first", async () => {
  // Its own start: the first note page of a window opens before the library's folder is known.
  const fresh = await startWithMain();
  try {
    const page = fresh.main;
    const row = () => page.evaluateHandle(() => [...document.querySelectorAll(".jq-sidebar-row__title")].find((e) => e.textContent === "图片、公式与资料") ?? null);
    await waitFor("the sample note's row", async () => (await row()).asElement());
    // Every error line that is ever shown, from before the click on.
    await page.evaluate(() => {
      window.shownErrors = [];
      const note = (e) => !e.hidden && window.shownErrors.push(e.closest(".cm-lp-image-wrap")?.querySelector("img")?.src ?? "");
      new MutationObserver((changes) => {
        for (const c of changes) {
          if (c.type === "attributes" && c.target.matches(".jq-image-error")) note(c.target);
          for (const n of c.addedNodes) if (n.nodeType === 1) n.querySelectorAll(".jq-image-error").forEach(note);
        }
      }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["hidden"] });
    });
    await (await row()).asElement().click();
    const image = await waitFor("the drawn logo", () =>
      page.evaluate(() => {
        const img = document.querySelector(".jq-note__content .cm-lp-image");
        return img?.complete && img.naturalWidth > 0 ? { src: img.src, shown: Math.round(img.getBoundingClientRect().width) } : null;
      }),
    );
    assert.match(decodeURIComponent(image.src), /\/Notebooks\/开始使用\/图片、公式与资料\/assets\/editor-logo\.png$/);
    assert.equal(image.shown, 96);
    // The page settles (the web view's first paint of the image, the status line) before the look.
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(await page.evaluate(() => window.shownErrors), []);
    if (shots) await page.screenshot({ path: path.join(shots, "image-sample-logo.png") });
  } finally {
    await fresh.app.stop();
  }
});

test("an image file dropped on the editor is stored in the note's assets and linked at the drop point", async () => {
  const dropped = path.join(app.home, "dropped.png");
  fs.writeFileSync(dropped, PNG);
  const known = new Set(assets());
  // The drop point: the start of the line "前面的文字。".
  const at = await main.evaluate(() => {
    const line = [...document.querySelectorAll(".jq-note__content .cm-line")].find((l) => l.textContent === "前面的文字。");
    const r = line.getBoundingClientRect();
    return { x: Math.round(r.left + 1), y: Math.round(r.top + r.height / 2) };
  });
  // A drag from outside the page, as the system hands it over, with the file's path.
  const cdp = await main.createCDPSession();
  const data = { items: [], files: [dropped], dragOperationsMask: 1 };
  for (const type of ["dragEnter", "dragOver", "drop"]) await cdp.send("Input.dispatchDragEvent", { type, ...at, data });
  const text = await waitFor("the link in the text", async () => {
    const t = await draft();
    return t && /!\[dropped\.png\]\(assets\/[^)]+\)/.test(t) ? t : null;
  });
  const link = /!\[dropped\.png\]\((assets\/[^)]+)\)/.exec(text)[1];
  assert.equal(text, `# 图片测试\n\n![dropped.png](${link})\n前面的文字。\n\n![红点|120](<assets/红 点.png>)\n\n后面的文字。\n`);
  assert.deepEqual(assets().filter((f) => !known.has(f)).map((f) => "assets/" + f), [link]);
  assert.deepEqual(fs.readFileSync(path.join(noteDir, link)), PNG);
  await waitFor("the autosave", () => fs.readFileSync(mdFile, "utf8") === text);
});

test("a PNG chosen in the image dialog of the note page's insert handler is stored and linked on its own line, nothing left selected: typing goes after it, a second image beside it", needsTestBuild, async () => {
  const chosen = path.join(app.home, "chosen.png");
  fs.writeFileSync(chosen, PNG);
  const known = new Set(assets());
  // At the end of the line "后面的文字。", through the editor's menu: 插入 › 图片…
  const at = await main.evaluate(() => {
    const line = [...document.querySelectorAll(".jq-note__content .cm-line")].find((l) => l.textContent === "后面的文字。");
    const r = line.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await main.mouse.click(at.x, at.y);
  await main.keyboard.press("End");
  const before = await draft();
  /** 插入 › 图片… from the editor's menu opened at a point, the file answered in the open dialog. */
  const insertChosen = async ({ x, y }) => {
    await main.mouse.click(x, y, { button: "right" });
    for (const label of ["插入", "图片…"]) {
      const item = await waitFor(`the menu entry ${label}`, async () => {
        for (const el of await main.$$(".jq-context-menu__item"))
          if ((await el.evaluate((e) => e.querySelector(".jq-context-menu__label")?.textContent ?? e.textContent)) === label) return el;
        return null;
      });
      await item.hover();
      await item.click();
    }
    await waitFor("the image dialog", () => main.$(".jq-media-dialog .jq-media-local"));
    await main.click(".jq-media-dialog .jq-media-local");
    await waitFor("the open dialog", async () => (await app.invoke(main, "test_dialog_answer", { path: chosen })).value === 1);
    await waitFor("the dialog closed", async () => !(await main.$(".jq-media-dialog")));
  };
  await insertChosen(at);
  const text = await waitFor("the new link", async () => {
    const t = await draft();
    return t !== before && /!\[图片\]\(assets\/[^)]+\)/.test(t) ? t : null;
  });
  const link = /!\[图片\]\((assets\/[^)]+)\)/.exec(text)[1];
  assert.equal(text, before.replace("后面的文字。", `后面的文字。\n![图片](${link})`));
  assert.deepEqual(assets().filter((f) => !known.has(f)).map((f) => "assets/" + f), [link]);
  assert.deepEqual(fs.readFileSync(path.join(noteDir, link)), PNG);
  await waitFor("the autosave", () => fs.readFileSync(mdFile, "utf8") === text);
  if (shots) await main.screenshot({ path: path.join(shots, "image-inserted.png") });

  // Nothing is left selected: typed text goes after the image, and a second image lands beside it.
  await main.keyboard.type("说明");
  await waitFor("the typed caption", async () => (await draft()) === text.replace(`(${link})`, `(${link})说明`));
  // The menu opened past the end of that line leaves the cursor there.
  const caret = await main.evaluate(() => {
    const r = getSelection().getRangeAt(0).getBoundingClientRect();
    return { x: r.right + 40, y: (r.top + r.bottom) / 2 };
  });
  await insertChosen(caret);
  const second = await waitFor("the second link", async () => {
    const t = await draft();
    return (t.match(/!\[图片\]/g) ?? []).length === 2 ? t : null;
  });
  const image2 = second.trimEnd().split("\n").pop();
  assert.match(image2, /^!\[图片\]\(<?assets\/.+\)$/);
  assert.equal(second, before.replace("后面的文字。", `后面的文字。\n![图片](${link})说明\n${image2}`));
  await waitFor("the second autosave", () => fs.readFileSync(mdFile, "utf8") === second);
});

test("typing /图片 opens the image dialog; the PNG chosen there replaces the typed query", needsTestBuild, async () => {
  const chosen = path.join(app.home, "slash.png");
  fs.writeFileSync(chosen, PNG);
  const known = new Set(assets());
  const at = await main.evaluate(() => {
    const line = [...document.querySelectorAll(".jq-note__content .cm-line")].find((l) => l.textContent === "后面的文字。");
    const r = line.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await main.mouse.click(at.x, at.y);
  await main.keyboard.down("Control");
  await main.keyboard.press("End");
  await main.keyboard.up("Control");
  const before = await draft();
  await main.keyboard.type("/图片");
  // The list follows the typing a moment later: Enter waits until it offers the one entry.
  await waitFor("the slash entry alone", () =>
    main.evaluate(() => {
      const labels = [...document.querySelectorAll(".cm-tooltip-autocomplete li .cm-completionLabel")].map((l) => l.textContent);
      return labels.length === 1 && labels[0] === "/图片";
    }),
  );
  await new Promise((r) => setTimeout(r, 100));
  // The list opens at the cursor.
  const { caret, list } = await main.evaluate(() => {
    const c = getSelection().getRangeAt(0).getBoundingClientRect();
    const l = document.querySelector(".cm-tooltip-autocomplete").getBoundingClientRect();
    return { caret: { x: c.left, y: c.bottom }, list: { x: l.left, top: l.top, bottom: l.bottom } };
  });
  assert.ok(Math.abs(list.x - caret.x) < 60, `the list at x ${list.x}, the cursor at ${caret.x}`);
  assert.ok(Math.abs(list.top - caret.y) < 40 || Math.abs(list.bottom - caret.y) < 60, `the list at y ${list.top}-${list.bottom}, the cursor at ${caret.y}`);
  // The box the list hangs in adds nothing to the page's height.
  const page = await main.evaluate(() => ({ height: document.documentElement.scrollHeight, window: innerHeight }));
  assert.ok(page.height <= page.window, `the page is ${page.height} px tall in a window of ${page.window}`);
  await main.keyboard.press("Enter");
  await waitFor("the image dialog", () => main.$(".jq-media-dialog .jq-media-local"));
  assert.equal(await draft(), before, "the typed query is gone before the dialog");
  await main.click(".jq-media-dialog .jq-media-local");
  await waitFor("the open dialog", async () => (await app.invoke(main, "test_dialog_answer", { path: chosen })).value === 1);
  await waitFor("the dialog closed", async () => !(await main.$(".jq-media-dialog")));
  const text = await waitFor("the new link", async () => {
    const t = await draft();
    return t !== before && /!\[图片\]\(assets\/[^)]+\)$/.test(t) ? t : null;
  });
  const link = /!\[图片\]\((assets\/[^)]+)\)$/.exec(text)[1];
  assert.equal(text, before + `![图片](${link})`);
  assert.deepEqual(assets().filter((f) => !known.has(f)).map((f) => "assets/" + f), [link]);
  await waitFor("the autosave", () => fs.readFileSync(mdFile, "utf8") === text);
});
