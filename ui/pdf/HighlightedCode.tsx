// Code with token spans. It starts as plain text; the tokens replace it once they arrive for
// the code and language still shown. Late answers and answers after unmount are dropped.
import { useEffect, useState, type ReactNode } from "react";
import { highlightCodeTokens, type CodeToken } from "../editor/parse";

interface Tokens {
  code: string;
  language: string;
  tokens: CodeToken[];
}

export function HighlightedCode({ code, language }: { code: string; language: string }) {
  const [state, setState] = useState<Tokens | null>(null);
  useEffect(() => {
    let live = true;
    highlightCodeTokens(code, language).then(
      (tokens) => live && setState({ code, language, tokens }),
      () => {}, // a language that cannot load leaves the code plain
    );
    return () => {
      live = false;
    };
  }, [code, language]);
  const tokens = state && state.code === code && state.language === language ? state.tokens : [];
  return <code>{tokens.length ? drawTokens(code, tokens) : code}</code>;
}

function drawTokens(code: string, tokens: readonly CodeToken[]): ReactNode[] {
  const out: ReactNode[] = [];
  let at = 0;
  for (const t of tokens) {
    if (t.from < at) continue;
    if (t.from > at) out.push(code.slice(at, t.from));
    out.push(
      <span key={out.length} className={t.className}>
        {code.slice(t.from, t.to)}
      </span>,
    );
    at = t.to;
  }
  if (at < code.length) out.push(code.slice(at));
  return out;
}
