// Whether the program's main window, reached over its debugging port, shows the home page with
// the sample library (exit status 0, and a screenshot of it saved) or not yet (1).
//   node window_up.mjs UI_FOLDER PORT SCREENSHOT
// UI_FOLDER is a built clone's ui/ (puppeteer-core comes from its node_modules).
import { createRequire } from "node:module";
import path from "node:path";

const [uiFolder, port, screenshot] = process.argv.slice(2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The sample library's first notebook, as the sidebar shows it.
const sampleNotebook = "开始使用";

// One look: true when a page shows the sample library (its screenshot is then saved).
async function look() {
  // Loaded only once the clone has installed its packages.
  const puppeteer = createRequire(path.join(path.resolve(uiFolder), "package.json"))("puppeteer-core");
  const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
  try {
    for (const page of await browser.pages()) {
      const text = await page.evaluate(() => document.body?.innerText ?? "").catch(() => "");
      if (text.includes(sampleNotebook)) {
        await page.screenshot({ path: screenshot });
        return true;
      }
    }
    return false;
  } finally {
    await browser.disconnect().catch(() => {});
  }
}

// One look per process: a long-lived one keeps what failed to load while the clone was still
// installing its packages.
const seen = await Promise.race([look().catch(() => false), sleep(10000).then(() => false)]);
process.exit(seen ? 0 : 1);
