// Builds the editor test page, serves it on a local port and opens it in headless Chromium.
// Shared by the browser tests and the typing benchmark.
import { build } from "vite";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const here = dirname(fileURLToPath(import.meta.url));
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2", ".png": "image/png" };

/** `files`: a folder whose files the page may load under "/files/" (as a library's images). */
export async function openEditorPage({ viewport = { width: 1000, height: 700 }, files = null } = {}) {
  const out = mkdtempSync(join(tmpdir(), "jq-editor-page-"));
  await build({
    root: here,
    base: "./",
    logLevel: "warn",
    configFile: false,
    build: { outDir: out, target: "chrome102", emptyOutDir: true, minify: false },
  });
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    const [base, rest] = files && path.startsWith("/files/") ? [files, path.slice("/files/".length)] : [out, path];
    const file = join(base, rest === "/" ? "index.html" : rest);
    if (!file.startsWith(base) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
    res.end(readFileSync(file));
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const profile = mkdtempSync(join(tmpdir(), "jq-editor-chromium-"));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      `--user-data-dir=${profile}`,
    ],
  });
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(m.text());
  });
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.waitForFunction(() => !!window.editorPage);
  return {
    page,
    errors,
    async close() {
      await browser.close();
      server.close();
      if (!process.env.KEEP_PAGE) rmSync(out, { recursive: true, force: true });
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
