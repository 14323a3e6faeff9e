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
        for (const id of chunks.get(name)!.moduleIds)
          if (editorModule.test(id)) this.error(`the page's start loads ${id} (in ${name}): import it lazily`);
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
        const frame = [...chunks.values()].find((c) => c.facadeModuleId?.endsWith("/ui/frame.tsx"));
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

// The program's web view is Chromium 102: everything is compiled down to it.
export default defineConfig({
  base: "/",
  plugins: [startLoadsNoEditor(), preloadFrame()],
  build: {
    target: "chrome102",
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    chunkSizeWarningLimit: 2048,
  },
  test: {
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**", "e2e/**"],
  },
});
