import fs from "node:fs";
import { fileURLToPath } from "node:url";
import type { Plugin, Rolldown } from "vite";
import { defineConfig } from "vitest/config";

// The first paint needs neither the editor nor its libraries (CodeMirror, KaTeX): they load when
// a note is first shown. The build fails when a static import puts them on the start path.
function startLoadsNoEditor(): Plugin {
  const editorModule = /\/ui\/editor\/|\/node_modules\/(@codemirror|@lezer|katex)\//;
  return {
    name: "start-loads-no-editor",
    apply: "build",
    generateBundle(_options, bundle) {
      const chunks = new Map<string, Rolldown.OutputChunk>();
      for (const item of Object.values(bundle)) if (item.type === "chunk") chunks.set(item.fileName, item);
      const reached = new Set<string>();
      const reach = (chunk: Rolldown.OutputChunk | undefined) => {
        if (!chunk || reached.has(chunk.fileName)) return;
        reached.add(chunk.fileName);
        for (const name of chunk.imports) reach(chunks.get(name));
      };
      for (const chunk of chunks.values()) if (chunk.isEntry) reach(chunk);
      for (const name of reached)
        for (const id of chunks.get(name)!.moduleIds) if (editorModule.test(id)) this.error(`the page's start loads ${id} (in ${name}): import it lazily`);
    },
  };
}

// The frame's script (React and the views) is imported by main.tsx only after it has sent the
// first listing and opened the draft journal; its files are fetched from the start all the same.
function preloadFrame(): Plugin {
  return {
    name: "preload-frame",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html, { bundle }) {
        if (!bundle) return html;
        const chunks = new Map<string, Rolldown.OutputChunk>();
        for (const item of Object.values(bundle)) if (item.type === "chunk") chunks.set(item.fileName, item);
        const frame = [...chunks.values()].find((c) => c.moduleIds.some((id) => id.endsWith("/ui/frame.tsx")));
        if (!frame) this.error("no chunk for frame.tsx");
        const files = new Set<string>();
        const add = (chunk: Rolldown.OutputChunk | undefined) => {
          if (!chunk || files.has(chunk.fileName) || chunk.isEntry) return;
          files.add(chunk.fileName);
          for (const name of chunk.imports) add(chunks.get(name));
        };
        add(frame);
        return [...files]
          .filter((file) => !html.includes(`/${file}"`))
          .map((file) => ({ tag: "link", attrs: { rel: "modulepreload", crossorigin: true, href: `/${file}` }, injectTo: "head" as const }));
      },
    },
  };
}

// The web view serves the page's files one after another and compiles each script on the page's
// main thread once it is in, so every file the start waits for costs it a turn. The modules
// main.tsx imports go into one file and those frame.tsx imports into another, whatever the
// lazily loaded pages share with them (left to the bundler, they made eight files).
function startGraph() {
  const boot = new Set<string>();
  const frame = new Set<string>();
  const plugin: Plugin = {
    name: "start-graph",
    apply: "build",
    buildEnd() {
      const walk = (id: string, into: Set<string>) => {
        if (into.has(id)) return;
        into.add(id);
        for (const next of this.getModuleInfo(id)?.importedIds ?? []) walk(next, into);
      };
      for (const id of this.getModuleIds()) {
        if (id.endsWith("/ui/main.tsx")) walk(id, boot);
        if (id.endsWith("/ui/frame.tsx")) walk(id, frame);
      }
      if (boot.size === 0 || frame.size === 0) this.error("no main.tsx or frame.tsx in the build");
    },
  };
  return { plugin, boot, frame };
}
const start = startGraph();

// The stored appearance must be on the document before the first paint, so its script runs in the
// head; inline, the parser waits for no file (the shell's policy allows it by its hash).
function inlineAppearanceStart(): Plugin {
  const tag = '<script src="/appearance-start.js"></script>';
  const file = fileURLToPath(new URL("./app/appearance-start.js", import.meta.url));
  return {
    name: "inline-appearance-start",
    transformIndexHtml: {
      order: "pre",
      handler(html) {
        if (!html.includes(tag)) throw new Error(`index.html has no ${tag}`);
        return html.replace(tag, () => `<script>${fs.readFileSync(file, "utf8").trim()}</script>`);
      },
    },
  };
}

// React ships as CommonJS, which the bundler wraps in an arrow function per module. The script
// engine only pre-parses an arrow's body when the file is compiled and parses it again in full when
// the module is first required, at the start; a parenthesised function expression is compiled at
// once instead, so React DOM's large body is parsed one time. The wrapper's body is the module's
// own code, which (as CommonJS) does not use `this` or `arguments` at its top level.
function eagerCommonJs(): Plugin {
  const wrapper = /__commonJSMin\(\(\(([\w$, ]*)\) => \{/g;
  return {
    name: "eager-commonjs",
    apply: "build",
    renderChunk(code) {
      if (!wrapper.test(code)) return null;
      return { code: code.replace(wrapper, "__commonJSMin((function($1) {"), map: null };
    },
  };
}

// The program's web view is Chromium 102: everything is compiled down to it.
export default defineConfig({
  base: "/",
  // The table of every file written (some 190 lines) only when asked: QUORIN_BUNDLE_REPORT=1.
  logLevel: process.env.QUORIN_BUNDLE_REPORT === "1" ? "info" : "warn",
  plugins: [inlineAppearanceStart(), startLoadsNoEditor(), preloadFrame(), start.plugin, eagerCommonJs()],
  build: {
    rolldownOptions: {
      // lucide-react marks its modules "use client", a directive of server rendering that a page's
      // bundle has no use for: the warning that the bundler drops it says nothing to act on.
      onwarn(warning, warn) {
        if (warning.code === "MODULE_LEVEL_DIRECTIVE" && warning.message.includes('"use client"')) return;
        warn(warning);
      },
      output: {
        // A script with any character past ASCII is decoded into two-byte text, which the web
        // view decodes, hashes and parses markedly slower on the page's main thread.
        charset: "ascii",
        codeSplitting: {
          groups: [
            // A module both import runs in the first file.
            { name: "boot", test: (id: string) => start.boot.has(id), priority: 2 },
            { name: "frame", test: (id: string) => start.frame.has(id), priority: 1 },
          ],
        },
      },
    },
    target: "chrome102",
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    chunkSizeWarningLimit: 2048,
    // The web view has module preloading: the polyfill would only add to the first file.
    modulePreload: { polyfill: false },
  },
  test: {
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**", "e2e/**"],
  },
});
