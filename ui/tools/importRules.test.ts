// The import rules catch a wrong import and name both files; allowed ones pass.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { cruise } from "dependency-cruiser";

const config = createRequire(import.meta.url)("./importRules.cjs");
const root = mkdtempSync(join(tmpdir(), "jq-import-rules-"));
afterAll(() => rmSync(root, { recursive: true, force: true }));

const files: Record<string, string> = {
  "rules/names.ts": "export const ok = 1;\n",
  "i18n/translate.ts": "export const t = 1;\n",
  "records/backend.ts": "export interface Change { to: string }\n",
  "drafts/DraftStore.ts": 'import type { Change } from "../records/backend";\nexport type D = Change;\n',
  "services/types.ts": "export interface Shown { at: string }\n",
  "drafts/shown.ts": 'import type { Shown } from "../services/types";\nexport type S = Shown;\n',
  "services/api.ts": 'import type { D } from "../drafts/DraftStore";\nexport const api = (d: D) => d;\n',
  "app/App.tsx": 'import { api } from "../services/api";\nexport const App = api;\n',
  "pages/note/NotePage.tsx":
    'import { App } from "../../app/App";\nimport type { Change } from "../../records/backend";\nexport const P = [App] as unknown as Change;\n',
  "editor/parse.ts": 'import { ok } from "../rules/names";\nexport const parse = ok;\n',
  "editor/mouse.ts": 'import { api } from "../services/api";\nimport { t } from "../i18n/translate";\nexport const m = [api, t];\n',
  "editor/widget.ts": 'import { App } from "../app/App";\nexport const w = App;\n',
  "pdf/print.ts": 'import { parse } from "../editor/parse";\nimport { m } from "../editor/mouse";\nexport const p = [parse, m];\n',
  "drafts/wrong.ts": 'import { api } from "../services/api";\nexport const x = api;\n',
  "pages/note/direct.ts": 'import { api } from "../../services/api";\nexport const y = api;\n',
  "editor/mouse.test.ts": 'import { api } from "../services/api";\nexport const z = api;\n',
};
for (const [path, text] of Object.entries(files)) {
  mkdirSync(dirname(join(root, path)), { recursive: true });
  writeFileSync(join(root, path), text);
}

describe("the import rules", () => {
  it("report each forbidden import with its rule and both files, and nothing else", async () => {
    const { tsConfig: _unused, ...options } = config.options;
    const result = await cruise(["."], { ...options, baseDir: root, validate: true, ruleSet: { forbidden: config.forbidden } });
    const output = result.output as { summary: { violations: { rule: { name: string }; from: string; to: string }[] } };
    const found = output.summary.violations.map((v) => `${v.rule.name}: ${v.from} → ${v.to}`).sort();
    expect(found).toEqual([
      "drafts-import-no-services: drafts/shown.ts → services/types.ts",
      "drafts-import-no-services: drafts/wrong.ts → services/api.ts",
      "editor-is-a-library: editor/mouse.ts → services/api.ts",
      "editor-is-a-library: editor/widget.ts → app/App.tsx",
      "pdf-reads-the-editor-through-parse: pdf/print.ts → editor/mouse.ts",
      "views-go-through-app: pages/note/direct.ts → services/api.ts",
    ]);
  }, 60_000);
});
