// The notes list, trash and settings pages in the real program, driven with the mouse and keyboard.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { hasTestCommands, startWithMain, waitFor } from "./harness.mjs";

const needsTestBuild = { skip: !hasTestCommands() && "needs the test build" };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const shots = process.env.QUORIN_SCREENSHOTS;
const ready = (page) =>
  waitFor("the tree in the store", () => page.evaluate(() => (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) > 0));
const show = (page, key) => page.evaluate((k) => window.__QUORIN_TEST__.store.select(k), key);
const text = (page, selector) => page.$eval(selector, (e) => e.textContent);

async function button(page, label, within = "") {
  return waitFor(`the button ${label}`, async () => {
    for (const b of await page.$$(`${within} button`)) {
      const [t, a] = await b.evaluate((e) => [e.textContent.trim(), e.getAttribute("aria-label")]);
      if (t === label || a === label) return b;
    }
    return null;
  });
}

async function answerDialog(page, confirm) {
  const dialog = await waitFor("the confirmation", () => page.$(".jq-dialog"));
  await (await dialog.$(confirm ? ".jq-dialog__btn.is-primary" : ".jq-dialog__btn:not(.is-primary)")).click();
  await waitFor("the confirmation closed", async () => (await page.$(".jq-dialog")) === null);
}

/** The paths of a new top-level notebook "T" and of new notes with these titles in it. */
async function notebookWith(app, main, titles) {
  const nb = (await app.invoke(main, "create_notebook", { preferredName: "T", parentPath: null })).value;
  const notes = [];
  for (const title of titles) notes.push((await app.invoke(main, "create_note", { notebookPath: nb, title })).value);
  return [nb, ...notes];
}

test("trash: declining a confirmation changes nothing; restoring into a taken place shows the back end's text", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const [nb, note] = await notebookWith(app, main, ["Gone"]);
    assert.equal((await app.invoke(main, "move_note_to_trash", { path: note })).ok, true);
    await show(main, "trash");
    await waitFor("one item", async () => (await main.$$(".jq-trash-list li")).length === 1);
    if (shots) await main.screenshot({ path: path.join(shots, "trash.png") });

    await (await button(main, "清空", ".jq-panel-header")).click();
    await answerDialog(main, false);
    await (await button(main, "彻底删除", ".jq-trash-list")).click();
    await answerDialog(main, false);
    await sleep(200);
    assert.equal((await app.invoke(main, "list_trash")).value.length, 1);
    assert.equal((await main.$$(".jq-trash-list li")).length, 1);
    // Neither can be undone: each opens with the focus on 取消, so a reflex Enter keeps the item.
    for (const [label, within] of [["清空", ".jq-panel-header"], ["彻底删除", ".jq-trash-list"]]) {
      await (await button(main, label, within)).click();
      await waitFor(`${label}: the confirmation`, () => main.$(".jq-dialog"));
      assert.equal(await main.evaluate(() => document.activeElement?.textContent), "取消", label);
      if (shots && label === "彻底删除") await main.screenshot({ path: path.join(shots, "trash-delete-confirm.png") });
      await main.keyboard.press("Enter");
      await waitFor(`${label}: the confirmation closed`, async () => (await main.$(".jq-dialog")) === null);
    }
    await sleep(200);
    assert.equal((await app.invoke(main, "list_trash")).value.length, 1);

    await app.invoke(main, "create_note", { notebookPath: nb, title: "Gone" });
    await (await button(main, "恢复", ".jq-trash-list")).click();
    const error = await waitFor("the error line", () => main.$(".jq-trash-page .jq-error"));
    assert.match(await error.evaluate((e) => e.textContent), /^目标已存在：/);
    assert.equal((await app.invoke(main, "list_trash")).value.length, 1);
  } finally {
    await app.stop();
  }
});

test("trash: the open page follows notes trashed from the sidebar and by another window", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    const [nb, first, second] = await notebookWith(app, main, ["First", "Second"]);
    await main.evaluate((p) => window.__QUORIN_TEST__.store.refresh().then(() => window.__QUORIN_TEST__.store.toggleNotebook(p)), nb);
    await show(main, "trash");
    await waitFor("the empty trash", () => main.$(".jq-trash-page .jq-empty"));

    const row = await waitFor("the row", () => main.$(`.jq-tree-row[data-tree-path="${first}"]`));
    await row.click({ button: "right" });
    const entry = await waitFor("删除笔记", () =>
      main.evaluateHandle(() => [...document.querySelectorAll(".jq-context-menu__item")].find((e) => e.textContent.includes("删除笔记")) ?? null).then((h) => h.asElement()),
    );
    await entry.click();
    await answerDialog(main, true);
    await waitFor("the item on the page", async () => (await main.$$(".jq-trash-list li")).length === 1);
    await button(main, "清空", ".jq-panel-header");

    // Another window's trash reaches this one through the periodic refresh.
    assert.equal((await app.invoke(main, "move_note_to_trash", { path: second })).ok, true);
    await waitFor("the second item", async () => (await main.$$(".jq-trash-list li")).length === 2);
    assert.equal(await text(main, ".jq-trash-page .jq-panel-header .jq-muted"), "2 项 · 可恢复或彻底删除");
  } finally {
    await app.stop();
  }
});

test("settings: the name field takes 32 characters, a blank name is refused; a saved name shows in the other window; a 4000 × 1000 logo is stored as 256 × 64", async () => {
  const { app, main } = await startWithMain();
  try {
    await main.setViewport({ width: 900, height: 560 });
    await ready(main);
    assert.equal((await app.shell(main, "windows.create", "content-s", { url: "/?bootstrap=settings" })).ok, true);
    const other = await app.page("content-s");
    await ready(other);
    await show(main, "settings");
    const field = await waitFor("the name field", () => main.$("#jqv-brand-name"));
    const brandName = async () => JSON.parse((await main.evaluate(() => localStorage.getItem("quorinnote-editor.brand"))) ?? "{}").name;
    await field.click({ clickCount: 3 });
    await main.keyboard.press("Backspace");
    await main.keyboard.type(" ");
    await main.keyboard.press("Enter");
    const error = await waitFor("the brand error", () => main.$(".jqv-settings__section .jq-error"));
    assert.equal(await error.evaluate((e) => e.textContent), "名称需要 1–32 个字符");
    assert.equal(await main.evaluate(() => localStorage.getItem("quorinnote-editor.brand")), null);

    // The 33rd key, and a character outside the BMP, count as one character each.
    for (const [typed, kept] of [["x".repeat(33), "x".repeat(32)], ["😀".repeat(33), "😀".repeat(32)]]) {
      await field.click({ clickCount: 3 });
      await main.keyboard.type(typed);
      assert.equal(await field.evaluate((e) => e.value), kept);
      await main.keyboard.press("Enter");
      await waitFor("the name stored", async () => (await brandName()) === kept);
    }
    // An input method composes freely; what it commits is cut to the room left.
    await field.click({ clickCount: 3 });
    await main.keyboard.type("x".repeat(31));
    const ime = await main.createCDPSession();
    await ime.send("Input.imeSetComposition", { text: "nihao", selectionStart: 5, selectionEnd: 5 });
    assert.equal(await field.evaluate((e) => e.value), "x".repeat(31) + "nihao");
    await ime.send("Input.insertText", { text: "你好" });
    assert.equal(await field.evaluate((e) => e.value), "x".repeat(31) + "你");
    await ime.detach();

    await field.click({ clickCount: 3 });
    await main.keyboard.type("Team notes");
    await main.keyboard.press("Enter");
    await waitFor("the name stored", async () => (await brandName()) === "Team notes");
    await waitFor("the name in the other window", async () => (await other.$eval("#jqv-brand-name", (e) => e.value).catch(() => "")) === "Team notes");

    const png = await main.evaluate(() => {
      const c = document.createElement("canvas");
      c.width = 4000;
      c.height = 1000;
      const g = c.getContext("2d");
      g.fillStyle = "#3a7";
      g.fillRect(0, 0, 4000, 1000);
      return c.toDataURL("image/png").split(",")[1];
    });
    const file = path.join(app.dataDir, "..", "wide.png");
    fs.writeFileSync(file, Buffer.from(png, "base64"));
    await (await main.$('input[type="file"]')).uploadFile(file);
    const size = await waitFor("the logo stored", () =>
      main.evaluate(async () => {
        const logo = JSON.parse(localStorage.getItem("quorinnote-editor.brand") ?? "{}").logo;
        if (!logo?.startsWith("data:image/png")) return null;
        const img = new Image();
        img.src = logo;
        await img.decode();
        return [img.naturalWidth, img.naturalHeight];
      }),
    );
    assert.deepEqual(size, [256, 64]);
    assert.equal(await main.$eval(".jqv-brand-preview", (e) => e.getAttribute("src").startsWith("data:image/png")), true);
    if (shots) await main.screenshot({ path: path.join(shots, "settings.png") });
  } finally {
    await app.stop();
  }
});

test("settings: a tray command that fails leaves the switch as it was, with the error shown", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    await show(main, "settings");
    // Offscreen there is no tray: turning the icon off works, turning it on fails in the back end.
    const toggle = await waitFor("the tray switch", () => main.$("#jqv-tray"));
    const checked = () => toggle.evaluate((e) => e.getAttribute("aria-checked"));
    if ((await checked()) === "true") {
      await toggle.click();
      await waitFor("the switch off", async () => (await checked()) === "false");
    }
    await toggle.click();
    const error = await waitFor("the tray error", async () => {
      const t = await main.evaluate(() => [...document.querySelectorAll(".jqv-settings .jq-error")].map((e) => e.textContent).join(""));
      return t.includes("无法创建托盘") ? t : null;
    });
    assert.equal(error, "无法创建托盘：桌面没有系统托盘");
    await waitFor("the switch usable again", () => toggle.evaluate((e) => !e.disabled));
    assert.equal(await checked(), "false");
    assert.equal(await toggle.evaluate((e) => e.classList.contains("is-on")), false);
  } finally {
    await app.stop();
  }
});

test("settings: the language changes on a desktop without a tray, and the back end's preferences say the same", async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    await show(main, "settings");
    // Offscreen there is no tray host, and the tray is on by default.
    const prefs = path.join(app.dataDir, "app-prefs.json");
    await waitFor("the preferences saved at start", () => fs.existsSync(prefs));
    await waitFor("the language select", () => main.$("#jqv-language"));
    await main.select("#jqv-language", "en");
    await waitFor("the page in English", async () => (await text(main, ".jqv-settings h1")) === "General settings");
    await waitFor("the select usable again", () => main.$eval("#jqv-language", (e) => !e.disabled));
    assert.equal(await main.$eval("#jqv-language", (e) => e.value), "en");
    assert.equal(await main.$(".jqv-settings .jq-error"), null);
    assert.equal(fs.readFileSync(prefs, "utf8"), '{\n  "menuBarIconEnabled": true,\n  "language": "en"\n}');
  } finally {
    await app.stop();
  }
});

test("settings: in a half-width split pane at the smallest window every control lies inside the pane, in both languages", async () => {
  const { app, main } = await startWithMain();
  try {
    await main.setViewport({ width: 900, height: 560 });
    await ready(main);
    for (const language of ["zh-CN", "en"]) {
      await main.evaluate((l) => localStorage.setItem("quorinnote-editor.language", l), language);
      await main.reload();
      await ready(main);
      await show(main, "trash");
      await show(main, "settings");
      await main.evaluate(() => {
        const { store } = window.__QUORIN_TEST__;
        return store.beginTabSplit(store.getState().tabs.find((t) => t.page === "trash").id, "horizontal");
      });
      await waitFor("the settings in the left pane", () => main.$(".jq-split__pane:first-child .jqv-settings"));
      const outside = await main.evaluate(() => {
        const pane = document.querySelector(".jq-split__pane:first-child .jq-split__body").getBoundingClientRect();
        return [...document.querySelectorAll(".jqv-settings :is(button, select, input, output, label)")]
          .filter((el) => el.getClientRects().length > 0)
          .filter((el) => {
            const r = el.getBoundingClientRect();
            return r.left < pane.left - 0.5 || r.right > pane.right + 0.5;
          })
          .map((el) => el.getAttribute("aria-label") ?? el.textContent);
      });
      assert.deepEqual(outside, [], language);
      if (shots) await main.screenshot({ path: path.join(shots, `settings-pane-${language}.png`) });
    }
    // The last of the appearance buttons answers a real click.
    const dark = await button(main, "Dark", ".jqv-settings");
    await dark.click();
    assert.equal(await dark.evaluate((e) => e.getAttribute("aria-pressed")), "true");
  } finally {
    await app.stop();
  }
});

test("settings: backup then restore with the file dialogs answered; the restore adds a notebook group", needsTestBuild, async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    await show(main, "settings");
    const before = (await app.invoke(main, "list_notebooks")).value.length;
    const file = path.join(app.dataDir, "..", "lib.jqvbackup");
    await (await button(main, "备份笔记库")).click();
    await sleep(300);
    assert.deepEqual(await app.invoke(main, "test_dialog_answer", { path: file }), { ok: true, value: 1 });
    await waitFor("the backup message", async () => /^已完成，/.test((await text(main, ".jqv-transfer-result").catch(() => "")) ?? ""));
    assert.equal(fs.existsSync(file), true);

    await (await button(main, "恢复备份")).click();
    await sleep(300);
    assert.deepEqual(await app.invoke(main, "test_dialog_answer", { path: file }), { ok: true, value: 1 });
    await answerDialog(main, true);
    const message = await waitFor("the restore message", async () => {
      const t = await text(main, ".jqv-transfer-result").catch(() => "");
      return /^已完成，/.test(t) ? t : null;
    });
    const after = (await app.invoke(main, "list_notebooks")).value;
    assert.equal(after.length, before + 1);
    const added = after.at(-1).id;
    assert.ok(message.includes(added) || after.some((nb) => message.includes(nb.id)), message);
  } finally {
    await app.stop();
  }
});

test("settings: a backup name typed without an extension gets .jqvbackup, so the restore's filter shows the file", needsTestBuild, async () => {
  const { app, main } = await startWithMain();
  try {
    await ready(main);
    await show(main, "settings");
    const folder = fs.mkdtempSync(path.join(app.home, "backups-"));
    await (await button(main, "备份笔记库")).click();
    await waitFor("the save dialog", async () => (await app.invoke(main, "test_dialog_answer", { path: path.join(folder, "weekly") })).value === 1);
    const message = await waitFor("the backup message", async () => {
      const t = await text(main, ".jqv-transfer-result").catch(() => "");
      return /^已完成，/.test(t) ? t : null;
    });
    assert.deepEqual(fs.readdirSync(folder), ["weekly.jqvbackup"]);
    assert.ok(message.endsWith(path.join(folder, "weekly.jqvbackup")), message);
  } finally {
    await app.stop();
  }
});

test("a name of 90 letters without a space wraps in the notebook page's heading and in a search hit, inside their boxes", async () => {
  const { app, main } = await startWithMain();
  try {
    await main.setViewport({ width: 900, height: 560 });
    await ready(main);
    const [nb] = await notebookWith(app, main, []);
    const long = "W".repeat(90);
    const notebook = (await app.invoke(main, "create_notebook", { preferredName: long, parentPath: nb })).value;
    await app.invoke(main, "create_note", { notebookPath: notebook, title: long });
    await show(main, { notebook });
    await waitFor("the notebook's heading", async () => (await text(main, ".jq-panel-header h1").catch(() => "")) === long);
    await main.click('input[aria-label="搜索笔记"]');
    await main.keyboard.type(long.slice(0, 20));
    await waitFor("the hit", () => main.$(".jqv-search-results li"));
    const past = await main.evaluate(() =>
      [[".jq-panel-header", ".jq-panel-header h1"], [".jqv-search-results", ".jqv-search-results li :is(strong, small, span)"]].flatMap(([box, parts]) => {
        const edge = document.querySelector(box).getBoundingClientRect().right;
        return [...document.querySelectorAll(parts)].filter((e) => e.getBoundingClientRect().right > edge + 0.5).map((e) => e.tagName);
      }),
    );
    assert.deepEqual(past, []);
    if (shots) await main.screenshot({ path: path.join(shots, "long-name.png") });
  } finally {
    await app.stop();
  }
});

test("search: fast typing sends one search_notes; text only in a draft is found", needsTestBuild, async () => {
  const { app, main } = await startWithMain();
  try {
    await main.setViewport({ width: 900, height: 560 });
    await ready(main);
    const nb = (await app.invoke(main, "create_notebook", { preferredName: "S", parentPath: null })).value;
    const note = (await app.invoke(main, "create_note", { notebookPath: nb, title: "Draft only" })).value;
    await main.evaluate(async (p) => { await window.__QUORIN_TEST__.drafts.open(p); window.__QUORIN_TEST__.drafts.stage(p, "# Draft only\n\nzanzibarquux\n"); }, note);
    if (shots) await main.screenshot({ path: path.join(shots, "notes-list.png") });
    await app.invoke(main, "test_command_trace");
    await main.click('input[aria-label="搜索笔记"]');
    await main.keyboard.type("zanzibarquux", { delay: 20 });
    const hits = await waitFor("the hits", async () => ((await main.$$(".jqv-search-results li")).length > 0 ? main.$$(".jqv-search-results li") : null));
    const trace = (await app.invoke(main, "test_command_trace")).value;
    assert.equal(trace.filter(([, c]) => c === "search_notes").length, 1);
    assert.match(await hits[0].evaluate((e) => e.textContent), /Draft only/);
    if (shots) await main.screenshot({ path: path.join(shots, "search.png") });
  } finally {
    await app.stop();
  }
});
