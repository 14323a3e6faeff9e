// Waits until the program's main window, reached over its debugging port, shows the home page
// with the sample library, and saves a screenshot of it.
//   node window_up.mjs UI_FOLDER PORT SCREENSHOT TIMEOUT_SECONDS
// UI_FOLDER is a built clone's ui/ (puppeteer-core comes from its node_modules).
import { createRequire } from "node:module";
import path from "node:path";

const [uiFolder, port, screenshot, timeoutSeconds = "3600"] = process.argv.slice(2);
const end = Date.now() + Number(timeoutSeconds) * 1000;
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

for (;;) {
  if (Date.now() > end) {
    console.error(`the main window did not show the sample library within ${timeoutSeconds} s`);
    process.exit(1);
  }
  // A page still starting can hold a look for good: each gets 10 s.
  const seen = await Promise.race([look().catch(() => false), sleep(10000).then(() => false)]);
  if (seen) process.exit(0);
  await sleep(1000);
}
