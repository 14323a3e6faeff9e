// The note page's PDF export as a user runs it, for the end-to-end tests: a note written into
// the library, opened, and exported from the note menu's 导出 › 当前笔记（PDF）…, the save
// dialog answered as a user types a name.
import fs from "node:fs";
import path from "node:path";
import { selectNote, waitFor } from "./harness.mjs";

/** Writes the note `name` into the notebook `book` (with `files` beside it, such as
 *  "assets/x.png") and gives its library path. */
export function makeNote(app, book, name, text, files = {}) {
  const dir = path.join(app.dataDir, "Notebooks", book, name);
  fs.mkdirSync(path.join(dir, "assets"), { recursive: true });
  for (const [file, data] of Object.entries(files)) fs.writeFileSync(path.join(dir, file), data);
  fs.writeFileSync(path.join(dir, name + ".md"), text);
  return `${book}/${name}`;
}

export async function openNote(main, notePath) {
  await selectNote(main, notePath);
  await waitFor("the note's editor", () => main.$(".jq-note__content .cm-content"));
}

// The menu draws again as the pointer moves over it; an entry caught between two draws is
// looked up again.
async function menuEntry(main, label, timeout = 20000) {
  await waitFor(
    `the menu entry ${label}`,
    async () => {
      try {
        for (const el of await main.$$(".jq-context-menu__item"))
          if ((await el.evaluate((e) => e.querySelector(".jq-context-menu__label")?.textContent ?? e.textContent)) === label) {
            await el.hover();
            await el.click();
            return true;
          }
      } catch (e) {
        if (!/detached|not clickable/i.test(String(e))) throw e;
      }
      return null;
    },
    { timeout },
  );
}

/** The note menu's 导出 › 当前笔记（PDF）…, the save dialog answered with `typed`. */
export async function exportPdf(app, main, typed) {
  // A page still drawing its just-opened note may close the menu once; open it again then.
  for (let attempt = 0; ; attempt++) {
    await main.click('.jq-title-toggle[aria-label="更多"]');
    try {
      await menuEntry(main, "导出", 3000);
      await menuEntry(main, "当前笔记（PDF）…", 3000);
      break;
    } catch (e) {
      if (attempt === 2) throw e;
      await main.keyboard.press("Escape");
    }
  }
  await waitFor("the save dialog", async () => (await app.invoke(main, "test_dialog_answer", { path: typed })).value === 1);
}

/** The export's end: the note page's transfer line and whether the page still prints. */
export const exportSettled = (main, timeout = 60000) =>
  waitFor(
    "the export's end",
    () =>
      main.evaluate(() => {
        const note = document.querySelector(".jq-note-transfer");
        if (document.querySelector(".jqv-pdf-host") || (note && note.getAttribute("role") === "status" && note.textContent === "处理中…")) return null;
        return {
          text: note?.textContent ?? "",
          role: note?.getAttribute("role") ?? null,
          printing: document.body.classList.contains("jqv-printing"),
        };
      }),
    { timeout },
  );
