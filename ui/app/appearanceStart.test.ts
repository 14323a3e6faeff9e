// @vitest-environment jsdom
// The script that puts the stored appearance on the document before the first paint is plain
// JavaScript outside the modules: it must read the key exactly as the page's own start does.
import fs from "node:fs";
import path from "node:path";
import { expect, test } from "vitest";
import { MemoryStorage } from "../test/fakes";
import { detectPlatform } from "../rules/platform";
import { applyAppearance } from "./appearance";
import { APPEARANCE_KEY, createPreferences } from "./preferences";

const source = fs.readFileSync(path.join(__dirname, "./appearance-start.js"), "utf8");

function runEarly(storage: Storage | null, navigator: object = {}): HTMLElement {
  const root = document.createElement("html");
  const refused = () => {
    throw new Error("SecurityError");
  };
  const win = { localStorage: storage ?? { getItem: refused }, performance, navigator };
  new Function("window", "document", "performance", source)(win, { documentElement: root }, performance);
  return root;
}

test.each([["dark"], ["light"], ["system"], ["Dark"], [""], ["blue"], [null], ["refused"]])(
  "stored %s: the early script sets what the page's start sets",
  (stored) => {
    const storage = new MemoryStorage();
    if (stored !== null && stored !== "refused") storage.setItem(APPEARANCE_KEY, stored);
    const early = runEarly(stored === "refused" ? null : storage).getAttribute("data-theme");
    const root = document.createElement("html");
    applyAppearance(createPreferences(stored === "refused" ? null : storage).getAppearance(), root);
    expect(early).toBe(root.getAttribute("data-theme"));
  },
);

test.each([
  [{ platform: "Linux x86_64" }],
  [{ platform: "MacIntel" }],
  [{ platform: "Win32" }],
  [{ platform: "Linux x86_64", userAgentData: { platform: "Windows" } }],
  [{ platform: "", userAgentData: { platform: "" } }],
  [{}],
])("navigator %o: the early script marks the platform as the page's rules read it", (nav) => {
  const marked = runEarly(new MemoryStorage(), nav).getAttribute("data-platform");
  expect(marked === "other").toBe(detectPlatform(nav as Navigator) === "other");
});
