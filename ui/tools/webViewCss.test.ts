// The program's web view is Chromium 102, which drops any colour written with color-mix().
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, it } from "vitest";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..");
const skipped = new Set(["node_modules", "dist"]);

function* sources(dir: string): Generator<string> {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.isDirectory()) {
      if (!skipped.has(entry.name) && !entry.name.startsWith(".")) yield* sources(join(dir, entry.name));
    } else if (/\.(ts|tsx|css)$/.test(entry.name)) {
      yield join(dir, entry.name);
    }
  }
}

it("no style in the interface mixes colours with color-mix()", () => {
  const found: string[] = [];
  for (const file of sources(ui)) {
    readFileSync(file, "utf8")
      .split("\n")
      .forEach((text, i) => {
        if (/color-mix\(\s*in\s/i.test(text)) found.push(`${relative(ui, file)}:${i + 1}`);
      });
  }
  expect(found).toEqual([]);
});
