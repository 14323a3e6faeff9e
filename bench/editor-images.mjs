// Images in the note editor: typing at line 2 of a note with 200 images (local files of 1 to
// 4 MB, served as the local-file protocol would) next to the same note with plain links and a
// plain CodeMirror editor with the same text, with the number of image elements made per key; and dragging a resize handle
// on a 4000 px image next to the same drag on a 400 px one.
// Not a test: it prints p50/p95 and the ratios.
//   node bench/editor-images.mjs [keys and moves per run, default 200]
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openEditorPage } from "../ui/editor/tests/browser/harness.mjs";
import { installFrameProbe, measureEvents, ms, pct } from "./support/frames.mjs";

const count = Number(process.argv[2] ?? 200);
const root = mkdtempSync(join(tmpdir(), "jq-bench-images-"));
const notePath = "Bench/Images";
const assets = join(root, notePath, "assets");
mkdirSync(assets, { recursive: true });

const { page, close } = await openEditorPage({ viewport: { width: 1200, height: 800 }, files: root });
await installFrameProbe(page, "keydown", "pointermove");

// Noise does not compress: the browser's own encoder makes PNGs of about the sizes asked for.
const sizes = [];
for (const [i, side] of [580, 700, 820, 900, 980, 1050, 1120, 1160].entries()) {
  const b64 = await page.evaluate((side) => {
    const c = document.createElement("canvas");
    c.width = c.height = side;
    const g = c.getContext("2d");
    const data = g.createImageData(side, side);
    for (let p = 0; p < data.data.length; p++) data.data[p] = p % 4 === 3 ? 255 : (Math.random() * 256) | 0;
    g.putImageData(data, 0, 0);
    return c.toDataURL("image/png").split(",")[1];
  }, side);
  const bytes = Buffer.from(b64, "base64");
  writeFileSync(join(assets, `noise-${i}.png`), bytes);
  sizes.push(bytes.length);
}
for (const [name, w, h] of [["big", 4000, 3000], ["small", 400, 300]]) {
  const b64 = await page.evaluate(
    (w, h) => {
      const c = document.createElement("canvas");
      c.width = w;
      c.height = h;
      const g = c.getContext("2d");
      const grad = g.createLinearGradient(0, 0, w, h);
      grad.addColorStop(0, "#2b6cb0");
      grad.addColorStop(1, "#f6ad55");
      g.fillStyle = grad;
      g.fillRect(0, 0, w, h);
      return c.toDataURL("image/png").split(",")[1];
    },
    w,
    h,
  );
  writeFileSync(join(assets, `${name}.png`), Buffer.from(b64, "base64"));
}

const lines = ["# Images", ""];
for (let i = 0; i < 3; i++) lines.push(`Paragraph ${i} above the images, with **bold** and *emphasis* text.`, "");
for (let i = 0; i < 200; i++) lines.push(`![图 ${i}|${120 + (i % 5) * 30}](assets/noise-${i % sizes.length}.png)`, "", `Text after image ${i}.`, "");
const doc = lines.join("\n");

const host = { notePath, libraryRootPath: root };
const mountWithHost = (value) =>
  page.evaluate(
    (value, options) =>
      window.editorPage.mount({
        ...options,
        value,
        host: { localFileUrl: (p) => "/files/" + encodeURI(p.slice(options.libraryRootPath.length + 1)) },
      }),
    value,
    host,
  );

const settle = (t) => new Promise((r) => setTimeout(r, t));
const imagesLoaded = () =>
  page.waitForFunction(() => [...document.querySelectorAll(".cm-lp-image")].every((i) => i.complete), { timeout: 60000 });
const drawn = () => page.evaluate(() => window.editorPage.imageDrawCount.value);

async function typeAtLine2(mount, text = doc) {
  await mount(text);
  await page.evaluate(() => {
    const view = window.editorPage.view();
    view.dispatch({ selection: { anchor: view.state.doc.line(2).from } });
    view.focus();
  });
  await page.evaluate(() => window.editorPage.parseTo(window.editorPage.view().state.doc.length));
  await settle(500);
  await imagesLoaded().catch(() => {});
  const before = await drawn().catch(() => 0);
  const shown = await page.evaluate(() => document.querySelectorAll(".cm-lp-image").length);
  const times = await measureEvents(page, count, (i) => page.keyboard.press("abcdefghij"[i % 10]));
  const made = (await drawn().catch(() => 0)) - before;
  return { times, made, shown };
}

async function dragHandle(image) {
  await mountWithHost(`# Drag\n\n![图片](assets/${image}.png)\n\nafter`);
  await imagesLoaded();
  const at = await page.evaluate(() => {
    const r = document.querySelector(".cm-lp-image").getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await page.mouse.click(at.x, at.y);
  const handle = await page.evaluate(() => {
    const r = document.querySelector(".jq-image-handle-se").getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await page.mouse.move(handle.x, handle.y);
  await page.mouse.down();
  // Back and forth over 300 px, so the width changes with every move.
  let x = handle.x;
  const times = await measureEvents(page, count, (i) => {
    x += Math.floor(i / 50) % 2 === 0 ? -3 : 3;
    return page.mouse.move(x, handle.y);
  });
  await page.mouse.up();
  return times;
}

const images = await typeAtLine2(mountWithHost);
// The same note with every image written as a plain link: what the image widgets cost.
const links = await typeAtLine2(mountWithHost, doc.replace(/!\[/g, "["));
const plain = await typeAtLine2((text) => page.evaluate((t) => window.editorPage.mountPlain(t), text));
const big = await dragHandle("big");
const small = await dragHandle("small");
await close();
rmSync(root, { recursive: true, force: true });

const mb = (n) => (n / 1048576).toFixed(1);
console.log(
  `Typing at line 2 of a note with 200 images (${sizes.length} files of ${mb(Math.min(...sizes))}–${mb(Math.max(...sizes))} MB), ${count} keys per run (headless Chromium)`,
);
console.log("                      until on screen        with the work right after the frame");
console.log("                        p50         p95         p95");
for (const [name, r] of [
  ["NoteEditor", images.times],
  ["as links", links.times],
  ["plain CM", plain.times],
]) {
  console.log(`typing  ${name.padEnd(11)} ${ms(pct(r.screen, 50))}  ${ms(pct(r.screen, 95))}  ${ms(pct(r.all, 95))}`);
}
const ratio = (a, b, p) => (pct(a.screen, p) / pct(b.screen, p)).toFixed(2).padStart(7) + " x";
console.log(`typing  ratio       ${ratio(images.times, plain.times, 50)}  ${ratio(images.times, plain.times, 95)}   (NoteEditor / plain CM)`);
console.log(`typing  ratio       ${ratio(images.times, links.times, 50)}  ${ratio(images.times, links.times, 95)}   (NoteEditor / the same note as links)`);
console.log(`images drawn in view: ${images.shown}; image elements made while typing: ${images.made} (${(images.made / count).toFixed(2)} per key)`);
console.log(`Dragging a resize handle, ${count} pointer moves per run`);
for (const [name, r] of [
  ["4000 px", big],
  ["400 px", small],
]) {
  console.log(`drag    ${name.padEnd(11)} ${ms(pct(r.screen, 50))}  ${ms(pct(r.screen, 95))}  ${ms(pct(r.all, 95))}`);
}
console.log(`drag    ratio       ${ratio(big, small, 50)}  ${ratio(big, small, 95)}   (4000 px / 400 px)`);
const typingOk = pct(images.times.screen, 95) < 16 && images.made === 0;
const dragOk = pct(big.screen, 95) < 16;
console.log(`target typing p95 < 16 ms and no image made again: ${typingOk ? "met" : "missed"}`);
console.log(`target drag p95 < 16 ms per move: ${dragOk ? "met" : "missed"} (${pct(big.screen, 95).toFixed(2)} ms)`);
