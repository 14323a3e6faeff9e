// Heavy parts load on first use, each in its own chunk, so the first paint stays small.
export const loadMath = () => import("katex");
export const loadCodeLanguages = () => import("@codemirror/language-data").then((m) => m.languages);
