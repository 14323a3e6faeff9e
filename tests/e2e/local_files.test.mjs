// The local-file protocol serves regular files below the data folder and nothing else.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { spawn } from "node:child_process";
import { after, before, test } from "node:test";
import { startWithMain } from "./harness.mjs";

// A 1 x 1 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=",
  "base64",
);
// A 2 x 2 PNG.
const PNG2 = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEUlEQVR4nGP4z8DwH4QZYAwAR8oH+WdZbrcAAAAASUVORK5CYII=",
  "base64",
);

let app, main, note;
after(() => app?.stop());
before(async () => {
  ({ app, main } = await startWithMain());
  note = path.join(app.dataDir, "Notebooks", "Plan 计划", "Note #1");
  fs.mkdirSync(path.join(note, "assets"), { recursive: true });
  fs.writeFileSync(path.join(note, "assets", "a b.png"), PNG);
  fs.writeFileSync(path.join(app.home, "outside.png"), PNG);
  fs.symlinkSync(path.join(app.home, "outside.png"), path.join(note, "assets", "link-out.png"));
  fs.symlinkSync(path.join(note, "assets", "a b.png"), path.join(note, "assets", "link-in.png"));
});

// Loads a URL as an image in the page: its width, or "refused".
const loadImage = (url) =>
  main.evaluate(
    (u) =>
      new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve(img.naturalWidth);
        img.onerror = () => resolve("refused");
        img.src = u;
      }),
    url,
  );
const urlOf = (p) => main.evaluate((x) => window.__QUORIN_SHELL__.localFileUrl(x), p);

test("a data-folder file is served through the URL the page builds", async () => {
  const url = await urlOf(path.join(note, "assets", "a b.png"));
  assert.ok(url.startsWith("quorin-file://localhost/"), url);
  assert.equal(await loadImage(url), 1);
});

test("escapes, links leading out, folders and other files are refused", async () => {
  const data = app.dataDir;
  const base = "quorin-file://localhost/";
  const cases = [
    ["a parent segment", await urlOf(path.join(note, "..", "..", "..", "..", "outside.png"))],
    ["a literal ../ in the URL", base + encodeURIComponent(data) + "/../outside.png"],
    ["an encoded escape", base + encodeURIComponent(data).replace(/%2F/g, "%2f") + "%2F%2E%2E%2Foutside.png"],
    ["a double-encoded escape", base + encodeURIComponent(encodeURIComponent(path.join(data, "..", "outside.png")))],
    ["a link leading out", await urlOf(path.join(note, "assets", "link-out.png"))],
    ["a link staying inside", await urlOf(path.join(note, "assets", "link-in.png"))],
    ["a folder", await urlOf(path.join(note, "assets"))],
    ["a file outside", await urlOf(path.join(app.home, "outside.png"))],
    ["a missing file", await urlOf(path.join(note, "assets", "missing.png"))],
    ["another host", "quorin-file://elsewhere/" + encodeURIComponent(path.join(note, "assets", "a b.png"))],
  ];
  for (const [what, url] of cases) assert.equal(await loadImage(url), "refused", what);
});

test("a folder swapped for a link to outside while images load never serves the outside file", async () => {
  // Inside: 1 px wide; outside: 2 px wide, so each load tells where it was served from.
  const dir = path.join(note, "swap");
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, "img.png"), PNG);
  fs.mkdirSync(path.join(app.home, "elsewhere"));
  fs.writeFileSync(path.join(app.home, "elsewhere", "img.png"), PNG2);
  const swapper = spawn("python3", [
    "-c",
    `import os, sys
d, out = sys.argv[1], sys.argv[2]
while True:
    os.rename(d, d + ".real"); os.symlink(out, d + ".tmp"); os.rename(d + ".tmp", d)
    os.unlink(d); os.rename(d + ".real", d)`,
    dir,
    path.join(app.home, "elsewhere"),
  ]);
  try {
    const url = await urlOf(path.join(dir, "img.png"));
    const widths = await main.evaluate(async (u) => {
      const seen = { 1: 0, 2: 0, refused: 0 };
      for (let i = 0; i < 3000; i++) {
        const w = await new Promise((resolve) => {
          const img = new Image();
          img.onload = () => resolve(img.naturalWidth);
          img.onerror = () => resolve("refused");
          img.src = u + "?" + i;
        });
        seen[w] = (seen[w] ?? 0) + 1;
      }
      return seen;
    }, url);
    assert.equal(widths[2], 0, JSON.stringify(widths));
    assert.ok(widths[1] > 0 && widths.refused > 0, JSON.stringify(widths));
  } finally {
    swapper.kill();
  }
});

test("a library folder kept elsewhere behind a link still shows its images", async () => {
  const library = path.join(app.dataDir, "Notebooks");
  const moved = path.join(app.home, "library-elsewhere");
  fs.renameSync(library, moved);
  fs.symlinkSync(moved, library);
  try {
    assert.equal(await loadImage(await urlOf(path.join(note, "assets", "a b.png"))), 1);
    assert.equal(await loadImage(await urlOf(path.join(note, "assets", "link-in.png"))), "refused");
  } finally {
    fs.unlinkSync(library);
    fs.renameSync(moved, library);
  }
});

test("the web view's own storage lies outside the data folder", async () => {
  await main.evaluate(() => localStorage.setItem("quorinnote-editor.e2e", "kept"));
  const found = [];
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (/QtWebEngine|Local Storage/.test(e.name)) found.push(p);
      if (e.isDirectory() && !e.isSymbolicLink()) walk(p);
    }
  };
  walk(app.dataDir);
  assert.deepEqual(found, []);
});
