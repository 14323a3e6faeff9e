// @vitest-environment jsdom
// The script that puts the stored appearance on the document before the first paint is plain
// JavaScript outside the modules: it must read the key exactly as the page's own start does.
import fs from "node:fs";
import path from "node:path";
import { expect, test } from "vitest";
import { MemoryStorage } from "../test/fakes";
import { applyAppearance } from "./appearance";
import { APPEARANCE_KEY, createPreferences } from "./preferences";

const source = fs.readFileSync(path.join(__dirname, "../public/appearance-start.js"), "utf8");

function runEarly(storage: Storage | null): string | null {
  const root = document.createElement("html");
  const refused = () => {
    throw new Error("SecurityError");
  };
  const win = { localStorage: storage ?? { getItem: refused }, performance };
  new Function("window", "document", "performance", source)(win, { documentElement: root }, performance);
  return root.getAttribute("data-theme");
}

test.each([["dark"], ["light"], ["system"], ["Dark"], [""], ["blue"], [null], ["refused"]])("stored %s: the early script sets what the page's start sets", (stored) => {
  const storage = new MemoryStorage();
  if (stored !== null && stored !== "refused") storage.setItem(APPEARANCE_KEY, stored);
  const early = runEarly(stored === "refused" ? null : storage);
  const root = document.createElement("html");
  applyAppearance(createPreferences(stored === "refused" ? null : storage).getAppearance(), root);
  expect(early).toBe(root.getAttribute("data-theme"));
});
