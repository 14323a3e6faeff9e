// The front end's import direction, checked by dependency-cruiser (`npm run imports`, run by
// ./scripts/test). Read bottom to top: rules, icons, i18n and records (the back end's data
// types); drafts; services; app; the views (pages, sidebar, toolbar) over components. The editor
// and the printable renderer stand aside: they use only rules, icons and i18n (the printable
// renderer also the editor's parse functions), and get everything else from their host. Tests
// may wire layers together.
const exceptTests = "(\\.test\\.tsx?$|^test/|^editor/tests/|^tools/)";
const layer = (...names) => `^(${names.join("|")})/`;
const rule = (name, comment, from, to, extra = {}) => ({
  name,
  comment,
  severity: "error",
  from: { path: from, pathNot: exceptTests },
  to: { path: to, ...extra },
});

module.exports = {
  forbidden: [
    rule(
      "foundations-import-no-layer",
      "rules, icons, i18n and records are used by everyone and use nothing above them",
      layer("rules", "icons", "i18n", "records"),
      layer("app", "pages", "sidebar", "toolbar", "components", "services", "drafts", "editor", "pdf"),
    ),
    rule(
      "drafts-import-no-services",
      "the draft store gets its transport handed in; the back end's data types are in records",
      layer("drafts"),
      layer("app", "pages", "sidebar", "toolbar", "components", "services", "editor", "pdf"),
    ),
    rule(
      "services-below-the-frame",
      "services use the draft store and the foundations, never the frame, the views or the editor",
      layer("services"),
      layer("app", "pages", "sidebar", "toolbar", "components", "editor", "pdf"),
    ),
    rule("app-below-the-views", "pages, sidebar and toolbar use the frame, not the other way", layer("app"), layer("pages", "sidebar", "toolbar")),
    rule(
      "components-props-in-events-out",
      "components get what they show as props and report events; they reach no store or service",
      layer("components"),
      layer("app", "pages", "sidebar", "toolbar", "services", "drafts"),
    ),
    rule(
      "views-go-through-app",
      "views read the store and call actions; only actions talk to the services (types may be named)",
      layer("pages", "sidebar", "toolbar"),
      layer("services", "drafts"),
      { dependencyTypesNot: ["type-only"] },
    ),
    rule(
      "editor-is-a-library",
      "the editor uses rules, icons and i18n only; the host hands it the rest as props or facets",
      layer("editor"),
      layer("app", "pages", "sidebar", "toolbar", "components", "services", "drafts", "records", "pdf"),
    ),
    rule(
      "pdf-uses-no-services",
      "the printable renderer uses rules, icons, i18n and the editor's parse functions only",
      layer("pdf"),
      layer("app", "pages", "sidebar", "toolbar", "components", "services", "drafts", "records"),
    ),
    rule(
      "pdf-reads-the-editor-through-parse",
      "of the editor the printable renderer uses the view-free parse functions of editor/parse.ts",
      layer("pdf"),
      "^editor/",
      { pathNot: "^editor/parse\\.ts$" },
    ),
    rule(
      "editor-parse-stays-view-free",
      "editor/parse.ts and what it reaches make no view: no React, no CodeMirror view",
      "^editor/parse\\.ts$",
      "(^editor/(NoteEditor\\.tsx|host\\.ts|preview/|widgets/)|node_modules/(react|react-dom|@codemirror/view)/)",
      { reachable: true },
    ),
    rule("main-is-the-root", "main.tsx starts the page; nothing imports it", "^(?!main\\.tsx$)", "^main\\.tsx$"),
  ],
  options: {
    exclude: { path: "^(node_modules|dist)/" },
    doNotFollow: { path: "node_modules" },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: "tsconfig.json" },
    enhancedResolveOptions: { extensions: [".ts", ".tsx", ".mjs", ".js", ".d.mts"] },
  },
};
