// save_pdf end to end: a staged page printed by the real web view into a new PDF file, checked
// with poppler's pdfinfo, pdftotext and a rendered page image.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { hasTestCommands, startWithMain } from "./harness.mjs";

const poppler = ["pdfinfo", "pdftotext", "pdftoppm"].every((tool) => {
  try {
    execFileSync(tool, ["-v"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
});
const needsPoppler = { skip: !poppler && "needs poppler-utils" };
const needsTestBuild = { skip: !hasTestCommands() && "needs build/quorinnote-editor-test" };

const BUSY = "另一个窗口正在导出 PDF，请稍后重试";
const BACKGROUND = [0x1e, 0x6b, 0xd6];

let app, main, out;
before(async () => {
  ({ app, main } = await startWithMain());
  out = path.join(app.home, "exports");
  fs.mkdirSync(out);
});
after(() => app?.stop());

// Replaces the window's page with a printable one: a coloured page background, a marker line and
// `lines` further paragraphs (many make a long print).
const stage = (page, lines = 0) =>
  page.evaluate((n) => {
    document.title = "TITLE-THAT-MUST-NOT-BE-PRINTED";
    document.head.insertAdjacentHTML(
      "beforeend",
      "<style>html, body { margin: 0; background: #1e6bd6 !important; color: #fff; font: 14px sans-serif; }</style>",
    );
    document.body.innerHTML = "<p>QUORIN PDF MARKER</p>" + "<p>A line of the printed note.</p>".repeat(n);
    return document.body.offsetHeight; // laid out now, so the page answers at once afterwards
  }, lines);

const savePdf = (page, destination) => app.invoke(page, "save_pdf", { destination });
const leftovers = () => fs.readdirSync(out).filter((name) => name.startsWith(".jqv-pdf-"));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The RGB pixel at (x, y) of a binary PPM image.
function pixel(ppm, x, y) {
  const header = /^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(ppm.toString("latin1", 0, 40));
  const width = Number(header[1]);
  const at = header[0].length + (y * width + x) * 3;
  return [ppm[at], ppm[at + 1], ppm[at + 2]];
}
const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 24);

test("a staged page becomes an A4 PDF with its background inside white margins", needsPoppler, async () => {
  await stage(main);
  const file = path.join(out, "X.PDF");
  assert.deepEqual(await savePdf(main, file), { ok: true, value: null });
  assert.equal(fs.readFileSync(file).subarray(0, 5).toString(), "%PDF-");
  assert.deepEqual(leftovers(), []);
  // A file made to be shared gets the mode any new file gets here (0644 under the usual umask).
  const probe = path.join(app.home, "mode-probe");
  fs.writeFileSync(probe, "");
  assert.equal((fs.statSync(file).mode & 0o777).toString(8), (fs.statSync(probe).mode & 0o777).toString(8));

  const info = execFileSync("pdfinfo", [file]).toString();
  const size = /^Page size:\s+([\d.]+) x ([\d.]+) pts \(A4\)$/m.exec(info);
  assert.ok(size, info);
  assert.ok(Math.abs(size[1] - 595.28) < 1 && Math.abs(size[2] - 841.89) < 1, info);
  assert.match(info, /^Pages:\s+1$/m);

  const text = execFileSync("pdftotext", ["-layout", file, "-"]).toString();
  assert.match(text, /QUORIN PDF MARKER/);
  // No header or footer line: no title, address, date or page number beside the page's own text.
  assert.deepEqual(text.split("\n").map((l) => l.trim()).filter(Boolean), ["QUORIN PDF MARKER"]);

  // 30 dpi: 248 x 351 pixels; the margins are about 19 (left, right) and 21 (top, bottom) pixels.
  const image = path.join(app.home, "page");
  execFileSync("pdftoppm", ["-r", "30", "-f", "1", "-l", "1", "-singlefile", file, image]);
  const ppm = fs.readFileSync(`${image}.ppm`);
  const white = [255, 255, 255];
  for (const [x, y] of [[6, 175], [241, 175], [124, 6], [124, 344]])
    assert.ok(near(pixel(ppm, x, y), white), `margin pixel ${x},${y} is ${pixel(ppm, x, y)}`);
  for (const [x, y] of [[124, 175], [30, 60], [218, 320]])
    assert.ok(near(pixel(ppm, x, y), BACKGROUND), `page pixel ${x},${y} is ${pixel(ppm, x, y)}`);
});

test("refuses an existing destination and names that are not PDF files", async () => {
  fs.writeFileSync(path.join(out, "taken.pdf"), "old");
  const refused = [
    ["taken.pdf", "请选择一个尚不存在的目标文件或目录"],
    ["notes.txt", "请选择 .pdf 文件"],
    [".pdf", "请选择 .pdf 文件"],
  ];
  for (const [name, error] of refused)
    assert.deepEqual(await savePdf(main, path.join(out, name)), { ok: false, error }, name);
  assert.equal(fs.readFileSync(path.join(out, "taken.pdf"), "utf8"), "old");
  assert.ok(!fs.existsSync(path.join(out, "notes.txt")) && !fs.existsSync(path.join(out, ".pdf")));
  assert.deepEqual(leftovers(), []);
});

test("one export at a time: a second window is refused, a later attempt succeeds", async () => {
  assert.equal((await app.shell(main, "windows.create", "content-pdf", { url: "/" })).ok, true);
  const second = await app.page("content-pdf");
  await stage(main, 4000);
  await stage(second);
  const first = savePdf(main, path.join(out, "long.pdf"));
  await sleep(150);
  assert.deepEqual(await savePdf(second, path.join(out, "second.pdf")), { ok: false, error: BUSY });
  assert.deepEqual(await first, { ok: true, value: null });
  assert.deepEqual(await savePdf(second, path.join(out, "third.pdf")), { ok: true, value: null });
  assert.ok(!fs.existsSync(path.join(out, "second.pdf")));
  assert.equal(fs.readFileSync(path.join(out, "third.pdf")).subarray(0, 5).toString(), "%PDF-");
  assert.deepEqual(leftovers(), []);
});

test("a file created at the destination while printing is left untouched", async () => {
  await stage(main, 4000);
  const file = path.join(out, "appeared.pdf");
  const export_ = savePdf(main, file);
  await sleep(150);
  fs.writeFileSync(file, "written by someone else", { flag: "wx" });
  assert.deepEqual(await export_, { ok: false, error: "同名的文件或文件夹已存在（File exists (os error 17)）" });
  assert.equal(fs.readFileSync(file, "utf8"), "written by someone else");
  assert.deepEqual(leftovers(), []);
});

test("a window destroyed while it prints ends its export and frees the next one", needsTestBuild, async () => {
  assert.equal((await app.shell(main, "windows.create", "content-gone", { url: "/" })).ok, true);
  const gone = await app.page("content-gone");
  await stage(gone, 4000);
  await gone.evaluate((destination) => {
    window.__QUORIN_SHELL__.invoke("save_pdf", { destination }).catch(() => {}); // its answer goes with the page
  }, path.join(out, "gone.pdf"));
  await sleep(150);
  assert.deepEqual(await app.invoke(main, "test_destroy_window", { label: "content-gone" }), { ok: true, value: null });
  await stage(main);
  let answer;
  for (let i = 0; i < 100; i++) {
    answer = await savePdf(main, path.join(out, "after-destroy.pdf"));
    if (answer.ok || answer.error !== BUSY) break;
    await sleep(100);
  }
  assert.deepEqual(answer, { ok: true, value: null });
  assert.ok(!(await app.shell(main, "windows.list")).value.includes("content-gone"));
  await sleep(1500); // long enough for the cancelled print to have finished, had it gone on
  assert.ok(!fs.existsSync(path.join(out, "gone.pdf")));
  assert.deepEqual(leftovers(), []);
});
