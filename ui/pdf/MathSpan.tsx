// A formula typeset with KaTeX. TeX errors show KaTeX's own error rendering; only an
// exception falls back to the source with its dollar signs.
import katex from "katex";

function typesetMath(tex: string, display: boolean): string | null {
  try {
    return katex.renderToString(tex, { throwOnError: false, displayMode: display, strict: "ignore", output: "html" });
  } catch {
    return null;
  }
}

export function MathSpan({ tex, display }: { tex: string; display: boolean }) {
  const className = display ? "jq-md-math-block" : "jq-md-math-inline";
  const html = typesetMath(tex, display);
  if (html === null) {
    const d = display ? "$$" : "$";
    return <span className={className}>{d + tex + d}</span>;
  }
  return <span className={className} dangerouslySetInnerHTML={{ __html: html }} />;
}
