// A note exported as a PDF from the note page's menu, in the real program: the save dialog is
// answered as a user types a name, and the file is read back with poppler (page size, text
// order, embedded fonts, a rendered page).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { hasTestCommands, startWithMain, waitFor } from "./harness.mjs";
import * as pdf from "./pdfExport.mjs";

const tools = ["pdfinfo", "pdftotext", "pdffonts", "pdftoppm"].every((tool) => {
  try {
    execFileSync(tool, ["-v"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
});
const needs = { skip: (!hasTestCommands() && "needs the test build") || (!tools && "needs poppler-utils") };
const shots = process.env.QUORIN_SCREENSHOTS;
const BOOK = "开始使用";

// A 200 x 200 PNG in four colours: red top left, green top right, blue and yellow below.
const QUADS = [["#ff0000", 0, 0], ["#00c000", 100, 0], ["#0000ff", 0, 100], ["#ffd000", 100, 100]];

const NOTE_TEXT = [
  "# PDF测试",
  "",
  "1. 第一项",
  "1. 第二项",
  "1. 第三项",
  "",
  "- [ ] 任务甲",
  "- [x] 任务乙",
  "",
  "> [!note:#e0f2ff:star] 提示",
  "> 提示内容 in a callout",
  "",
  "| 名称 | 数量 | 备注 |",
  "|---|:---:|---|",
  "| 合并单元格 | | 甲 |",
  "| 苹果 | 3 | 乙 |",
  "<!-- jq-table " + encodeURIComponent(JSON.stringify({ cells: { "1:0": { colSpan: 2, bold: true }, "1:1": { hidden: true } } })) + " -->",
  "",
  "```py",
  "def greet(name):",
  '    return "hello " + name',
  "```",
  "",
  "行内公式 $a^2+b^2=c^2$ 与价格 \\$5。",
  "",
  "$$",
  "\\int_0^1 x\\,dx = \\frac{1}{2}",
  "$$",
  "",
  "![四色|300|crop=0.5,0,0.5,0.5](assets/quad.png)",
  "",
  "中文段落：你好，世界。",
  "English paragraph at the end.",
  "",
].join("\n");

let app, main, out;

const makeNote = (name, text, files) => pdf.makeNote(app, BOOK, name, text, files);
const openNote = (notePath) => pdf.openNote(main, notePath);
const exportPdf = (typed) => pdf.exportPdf(app, main, typed);
const settled = () => pdf.exportSettled(main);

before(async () => {
  ({ app, main } = await startWithMain());
  out = path.join(app.home, "pdf-out");
  fs.mkdirSync(out);
  await waitFor("the tree", () => main.evaluate(() => (window.__QUORIN_TEST__?.store.getState().notebooks.length ?? 0) > 0));
});
after(() => app?.stop());

// The RGB pixels of a binary PPM image.
function readPpm(file) {
  const data = fs.readFileSync(file);
  const header = /^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(data.toString("latin1", 0, 40));
  return { width: Number(header[1]), height: Number(header[2]), at: (x, y) => data.subarray(header[0].length + (y * Number(header[1]) + x) * 3).subarray(0, 3) };
}

test("a note exported from the menu is an A4 PDF with its text in order, a CJK font and the image's crop", needs, async () => {
  const png = await main.evaluate((quads) => {
    const c = document.createElement("canvas");
    c.width = c.height = 200;
    const g = c.getContext("2d");
    for (const [fill, x, y] of quads) {
      g.fillStyle = fill;
      g.fillRect(x, y, 100, 100);
    }
    return c.toDataURL("image/png").split(",")[1];
  }, QUADS);
  const notePath = makeNote("PDF测试", NOTE_TEXT, { "assets/quad.png": Buffer.from(png, "base64") });
  await openNote(notePath);
  await exportPdf(path.join(out, "report"));
  const end = await settled();
  assert.equal(end.printing, false);
  assert.match(end.text, /已完成，1 篇笔记 · .*report\.pdf$/);
  const file = path.join(out, "report.pdf");
  assert.deepEqual(fs.readdirSync(out), ["report.pdf"]);
  if (shots) fs.copyFileSync(file, path.join(shots, "report.pdf"));

  const info = execFileSync("pdfinfo", [file]).toString();
  const size = /^Page size:\s+([\d.]+) x ([\d.]+) pts \(A4\)$/m.exec(info);
  assert.ok(size && Math.abs(size[1] - 595.28) < 1 && Math.abs(size[2] - 841.89) < 1, info);

  // In reading order; white space is left out, as a layout puts it between runs of text.
  const text = execFileSync("pdftotext", ["-layout", file, "-"]).toString().replace(/\s+/g, "");
  const order = ["PDF测试", "第一项", "第三项", "任务甲", "任务乙", "提示内容 in a callout", "合并单元格", "苹果", "def greet", "价格 $5", "中文段落：你好，世界。", "English paragraph at the end."];
  let at = -1;
  for (const piece of order) {
    const next = text.indexOf(piece.replace(/\s+/g, ""), at + 1);
    assert.ok(next > at, `"${piece}" after position ${at} in:\n${text}`);
    at = next;
  }
  assert.ok(!text.includes("[!note") && !text.includes("jq-table") && !text.includes("提示提示"), text);

  const fonts = execFileSync("pdffonts", [file]).toString();
  // A named CJK face embedded as a font (not as unnamed glyph drawings).
  assert.ok(fonts.split("\n").some((l) => /^\w{6}\+(WenQuanYi|NotoSansCJK|NotoSerifCJK)/.test(l) && /\byes\s+yes\s+(yes|no)\s+\d+\s+\d+\s*$/.test(l)), fonts);

  // The crop shows only the green quarter, 300 px wide and square: at 96 dpi a CSS pixel is a
  // device pixel.
  const image = path.join(app.home, "report-page");
  execFileSync("pdftoppm", ["-r", "96", "-f", "1", "-l", "2", file, image]);
  const pages = fs.readdirSync(app.home).filter((f) => f.startsWith("report-page") && f.endsWith(".ppm")).sort();
  const green = [];
  for (const page of pages) {
    const ppm = readPpm(path.join(app.home, page));
    const isGreen = (x, y) => {
      const [r, g, b] = ppm.at(x, y);
      return r < 40 && g > 170 && b < 40;
    };
    let box = null;
    for (let y = 0; y < ppm.height; y++)
      for (let x = 0; x < ppm.width; x++)
        if (isGreen(x, y)) box = box ? { x0: Math.min(box.x0, x), y0: Math.min(box.y0, y), x1: Math.max(box.x1, x), y1: Math.max(box.y1, y) } : { x0: x, y0: y, x1: x, y1: y };
    if (!box) continue;
    // Around the shown part, the three cropped-away colours.
    const others = { red: 0, blue: 0, yellow: 0 };
    for (let y = Math.max(0, box.y0 - 40); y < Math.min(ppm.height, box.y1 + 40); y++)
      for (let x = Math.max(0, box.x0 - 40); x < Math.min(ppm.width, box.x1 + 40); x++) {
        const [r, g, b] = ppm.at(x, y);
        if (r > 215 && g < 40 && b < 40) others.red++;
        else if (r < 40 && g < 40 && b > 215) others.blue++;
        else if (r > 215 && g > 180 && b < 40) others.yellow++;
      }
    green.push({ page, box, others });
  }
  assert.equal(green.length, 1, JSON.stringify(green));
  const [{ box, others }] = green;
  const w = box.x1 - box.x0 + 1;
  const h = box.y1 - box.y0 + 1;
  assert.ok(Math.abs(w - 300) <= 4 && Math.abs(h - 300) <= 4, `the crop is ${w} x ${h}`);
  // At most a seam of two pixel rows where the scaled image meets the frame's clipped edge.
  for (const [colour, count] of Object.entries(others)) assert.ok(count <= 2 * 300, `${count} ${colour} pixels around the crop`);
  if (shots) for (const p of pages) fs.copyFileSync(path.join(app.home, p), path.join(shots, "pdf-" + p));
});

test("a note with an image that cannot load fails with its alt text and writes no file", needs, async () => {
  const notePath = makeNote("缺图", "# 缺图\n\n![楼层平面图|200](assets/none.png)\n");
  await openNote(notePath);
  const before = fs.readdirSync(out);
  await exportPdf(path.join(out, "missing.pdf"));
  const end = await settled();
  assert.deepEqual(end, { text: "图片无法加载，未生成 PDF：楼层平面图", role: "alert", printing: false });
  assert.deepEqual(fs.readdirSync(out), before);
  assert.equal(await main.evaluate(() => document.title !== "缺图"), true);
});

test("a name typed as X.PDF is kept; a long code block starts on the page of the text before it and goes on over the break", needs, async () => {
  const code = Array.from({ length: 90 }, (_, i) => `code line ${String(i + 1).padStart(3, "0")}`).join("\n");
  const notePath = makeNote("长代码", `# 长代码\n\n${"段落文字。\n\n".repeat(6)}\`\`\`text\n${code}\n\`\`\`\n`);
  await openNote(notePath);
  await exportPdf(path.join(out, "X.PDF"));
  const end = await settled();
  assert.equal(end.role, "status", end.text);
  const file = path.join(out, "X.PDF");
  assert.ok(fs.existsSync(file) && !fs.existsSync(file + ".pdf"));
  const pages = Number(/^Pages:\s+(\d+)/m.exec(execFileSync("pdfinfo", [file]).toString())[1]);
  const page = (n) => execFileSync("pdftotext", ["-f", String(n), "-l", String(n), file, "-"]).toString();
  assert.match(page(1), /段落文字。[\s\S]*code line 001/);
  assert.doesNotMatch(page(1), /code line 090/);
  assert.match(page(pages), /code line 090/);
});

test("a fence with more after its language word prints as a code block, and the text after it as text", needs, async () => {
  const notePath = makeNote("信息串", "# 信息串\n\n```js app.js\nconst marker = 1;\n```\n\nafter the block\n\n* * *\n\nlast line\n");
  await openNote(notePath);
  await exportPdf(path.join(out, "info"));
  const end = await settled();
  assert.equal(end.role, "status", end.text);
  const file = path.join(out, "info.pdf");
  if (shots) fs.copyFileSync(file, path.join(shots, "info.pdf"));
  const text = execFileSync("pdftotext", ["-layout", file, "-"]).toString();
  // The block's language label, then its code; the fence lines and the rule print no text.
  assert.deepEqual(text.split("\n").map((l) => l.trim()).filter(Boolean), ["信息串", "js", "const marker = 1;", "after the block", "last line"]);
});
