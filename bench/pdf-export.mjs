// PDF export of a long note from the note page's menu, in the real program: a 100-page note
// (text, 20 tables, 30 code blocks, 200 formulas) with 40 photos of 12 megapixels, next to the
// same note without its photos. Per export: the time from the menu entry to the PDF written,
// the time from the PDF linked into place (save_pdf answers right after) to the normal interface, the peak PSS of the process tree,
// and the PDF's size. One warm-up export first; then the two notes alternate.
//
//   node bench/pdf-export.mjs [rounds]      (after a build with -DQUORIN_TEST_HOOKS=ON; rounds default to 2)
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startWithMain, waitFor } from "../tests/e2e/harness.mjs";
import { median, treePssMiB } from "./support/frame.mjs";

const rounds = Number(process.argv[2] ?? 2);
const BOOK = "开始使用";
const PHOTOS = 40;

/** The note's text: about 100 A4 pages, with `photos` image lines spread through it. */
function noteText(photos) {
  const out = ["# 长文档基准", ""];
  const paragraph = (i) =>
    `第 ${i} 段：这是一段用于测试导出的中文正文，混有 English words and numbers ${i * 7}，` +
    `以及 **粗体**、*斜体*、==高亮== 和 \`inline code\`，长度足以折行成两到三行。`;
  let formulas = 0;
  for (let section = 0; section < 100; section++) {
    out.push(`## 第 ${section + 1} 节`, "");
    for (let p = 0; p < 6; p++) {
      const withMath = formulas < 200 && p % 3 === 0;
      out.push(paragraph(section * 6 + p) + (withMath ? ` 公式 $x_{${section}}^2 + \\sqrt{${p + 1}}$。` : ""), "");
      if (withMath) formulas++;
    }
    if (section % 5 === 0) {
      out.push("| 项目 | 数量 | 说明 |", "|---|:---:|---|");
      for (let r = 0; r < 6; r++) out.push(`| 第 ${r} 行 | ${r * 3} | 表格里的说明文字 ${section} |`);
      out.push("");
    }
    if (section % 10 < 3) {
      out.push("```py");
      for (let l = 0; l < 8; l++) out.push(`def step_${section}_${l}(x):`, `    return x * ${l} + ${section}  # 注释`);
      out.push("```", "");
    }
    if (section % 2 === 0 && formulas < 200) {
      out.push("$$", `\\sum_{k=0}^{${section}} \\frac{k^2}{${section + 1}}`, "$$", "");
      formulas++;
    }
    if (section < photos * 2.5 && section % 5 === 2) out.push(`![照片 ${section}|640](assets/photo-${(section / 5) | 0}a.jpg)`, "");
    if (section < photos * 2.5 && section % 5 === 4) out.push(`![照片 ${section}|640](assets/photo-${(section / 5) | 0}b.jpg)`, "");
  }
  return out.join("\n");
}

const { app, main } = await startWithMain();
const out = path.join(app.home, "bench-out");
fs.mkdirSync(out);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
try {
  await waitFor("the tree", () => main.evaluate(() => (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) > 0));

  // Four distinct 4000 x 3000 JPEG photos (gradients and noise), each written under ten names.
  const photos = [];
  for (let i = 0; i < 4; i++) {
    const b64 = await main.evaluate(async (seed) => {
      const c = new OffscreenCanvas(4000, 3000);
      const g = c.getContext("2d");
      const grad = g.createLinearGradient(0, 0, 4000, 3000);
      grad.addColorStop(0, `hsl(${seed * 80}, 70%, 55%)`);
      grad.addColorStop(1, `hsl(${seed * 80 + 140}, 60%, 35%)`);
      g.fillStyle = grad;
      g.fillRect(0, 0, 4000, 3000);
      const tile = g.createImageData(500, 500);
      let s = seed + 1;
      for (let k = 0; k < tile.data.length; k += 4) {
        s = (s * 1103515245 + 12345) >>> 0;
        tile.data[k] = tile.data[k + 1] = tile.data[k + 2] = s >>> 24;
        tile.data[k + 3] = 40;
      }
      const noise = new OffscreenCanvas(500, 500);
      noise.getContext("2d").putImageData(tile, 0, 0);
      for (let y = 0; y < 3000; y += 500) for (let x = 0; x < 4000; x += 500) g.drawImage(noise, x, y);
      const blob = await c.convertToBlob({ type: "image/jpeg", quality: 0.9 });
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let bin = "";
      for (let k = 0; k < bytes.length; k += 0x8000) bin += String.fromCharCode(...bytes.subarray(k, k + 0x8000));
      return btoa(bin);
    }, i);
    photos.push(Buffer.from(b64, "base64"));
  }

  const notes = {};
  for (const [name, count] of [["长文档有照片", PHOTOS], ["长文档无照片", 0]]) {
    const dir = path.join(app.dataDir, "Notebooks", BOOK, name);
    fs.mkdirSync(path.join(dir, "assets"), { recursive: true });
    for (let n = 0; n < count / 2; n++)
      for (const half of ["a", "b"]) fs.writeFileSync(path.join(dir, "assets", `photo-${n}${half}.jpg`), photos[(n * 2 + (half === "b")) % 4]);
    fs.writeFileSync(path.join(dir, name + ".md"), noteText(count));
    notes[name] = `${BOOK}/${name}`;
  }
  const photoBytes = fs.readdirSync(path.join(app.dataDir, "Notebooks", BOOK, "长文档有照片", "assets")).length;
  if (process.env.PROBE) {
    const dir = path.join(app.dataDir, "Notebooks", BOOK, "长文档有照片", "assets");
    console.log("sizes MiB", photos.map((p) => (p.length / 2 ** 20).toFixed(1)).join(" "));
    console.log(await main.evaluate(async (files) => {
      const t0 = performance.now();
      const times = await Promise.all(files.map((f) => new Promise((res) => { const i = new Image(); i.onload = () => res(Math.round(performance.now() - t0)); i.onerror = () => res(-1); i.src = window.__QUORIN_SHELL__.localFileUrl(f); })));
      return "parallel load ms " + times.join(" ");
    }, fs.readdirSync(dir).map((f) => path.join(dir, f))));
  }

  // When the staging host leaves the page (the clock is the machine's, shared with this script).
  await main.evaluate(() => {
    new MutationObserver(() => {
      const host = document.querySelector(".jqv-pdf-host");
      if (host) window.__benchStaged = true;
      else if (window.__benchStaged && !window.__benchBack) window.__benchBack = Date.now();
    }).observe(document.body, { childList: true });
  });

  async function entry(label) {
    const item = await waitFor(`the menu entry ${label}`, async () => {
      for (const el of await main.$$(".jq-context-menu__item"))
        if ((await el.evaluate((e) => e.querySelector(".jq-context-menu__label")?.textContent ?? e.textContent)) === label) return el;
      return null;
    });
    await item.hover();
    await item.click();
  }

  let n = 0;
  async function exportOnce(name) {
    await main.evaluate(async (p) => {
      await window.__QUORIN_TEST__.store.select({ note: p });
      window.__benchStaged = false;
      window.__benchBack = 0;
    }, notes[name]);
    await waitFor("the editor", () => main.$(".jq-note__content .cm-content"));
    await sleep(1500);
    const file = path.join(out, `${name}-${n++}.pdf`);
    await main.click('.jq-title-toggle[aria-label="更多"]');
    await entry("导出");
    await entry("当前笔记（PDF）…");
    let peak = treePssMiB(app.proc.pid);
    const started = Date.now();
    await waitFor("the save dialog", async () => (await app.invoke(main, "test_dialog_answer", { path: file })).value === 1, { interval: 20 });
    const sampler = setInterval(() => (peak = Math.max(peak, treePssMiB(app.proc.pid))), 200);
    try {
      // The page answers late while it prints (its script waits for the print): its error line is
      // read at most once at a time.
      let asking = null;
      const failed = () =>
        (asking ??= main
          .evaluate(() => document.querySelector('.jq-note-transfer[role="alert"]')?.textContent ?? null)
          .catch(() => null) // a page busy printing for longer than the protocol waits
          .finally(() => (asking = null)));
      await waitFor("the PDF", async () => {
        if (fs.existsSync(file)) return true;
        const error = await Promise.race([failed(), sleep(20).then(() => null)]);
        if (error) throw new Error(`${name}: ${error}`);
        return null;
      }, { timeout: 300000, interval: 20 });
      const linked = Date.now();
      const written = (linked - started) / 1000;
      const { back, error } = await waitFor(
        "the interface",
        () => main.evaluate(() => (window.__benchBack ? { back: window.__benchBack, error: document.querySelector('.jq-note-transfer[role="alert"]')?.textContent ?? null } : null)),
        { timeout: 60000, interval: 20 },
      );
      if (error) throw new Error(error);
      const answered = linked; // the file is linked into place just before save_pdf answers
      const pages = Number(/^Pages:\s+(\d+)/m.exec(execFileSync("pdfinfo", [file]).toString())[1]);
      return { written, backMs: back - answered, peak, mb: fs.statSync(file).size / 2 ** 20, pages };
    } finally {
      clearInterval(sampler);
    }
  }

  await exportOnce("长文档无照片"); // warm-up: the PDF chunk, languages, KaTeX fonts
  const results = { 长文档有照片: [], 长文档无照片: [] };
  for (let r = 0; r < rounds; r++) for (const name of Object.keys(results)) results[name].push(await exportOnce(name));

  console.log(`load: ${os.loadavg().map((l) => l.toFixed(1)).join(" ")}   photos: ${photoBytes} files of 4000 x 3000, ${(photos.reduce((s, p) => s + p.length, 0) / 4 / 2 ** 20).toFixed(1)} MiB each`);
  const row = (name, rs) =>
    `${name}  pages ${rs[0].pages}  written ${median(rs.map((x) => x.written)).toFixed(1)} s  back ${median(rs.map((x) => x.backMs)).toFixed(0)} ms  ` +
    `peak PSS ${median(rs.map((x) => x.peak)).toFixed(0)} MiB  PDF ${median(rs.map((x) => x.mb)).toFixed(1)} MiB   runs ${rs.map((x) => `${x.written.toFixed(1)}s/${x.peak.toFixed(0)}MiB`).join(" ")}`;
  for (const [name, rs] of Object.entries(results)) console.log(row(name, rs));
  const [withPhotos, without] = Object.values(results);
  const ratio = (f) => (median(withPhotos.map(f)) / median(without.map(f))).toFixed(2);
  console.log(`ratio with/without photos: time ${ratio((x) => x.written)}x  peak PSS ${ratio((x) => x.peak)}x  size ${ratio((x) => x.mb)}x`);
  console.log("targets: succeeds; peak PSS under 1536 MiB; interface back within 1000 ms of save_pdf's answer");
} finally {
  await app.stop();
}
