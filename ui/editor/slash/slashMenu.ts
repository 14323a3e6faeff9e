// The slash menu: typing "/" at the start of a word offers snippets and formatting commands.
// It is CodeMirror's completion list with this one source. Every entry that acts at once is one
// transaction with the removal of the typed "/" and query, so one undo brings the query back.
// The block entries (quote, code, divider, table) are the insert command's, which puts a
// block on a line of its own.
import { EditorSelection, type EditorState, type Extension, type TransactionSpec } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { syntaxTree } from "@codemirror/language";
import type { SyntaxNode } from "@lezer/common";
import { isolateHistory } from "@codemirror/commands";
import { autocompletion, pickedCompletion, startCompletion, type Completion, type CompletionContext, type CompletionResult } from "@codemirror/autocomplete";
import { formatEdit } from "../commands/format/runFormatCommand";
import type { FormatCommand } from "../commands/format/types";
import { translate } from "../i18n";
import { insideMath } from "../code/mathPreview";

/** What an entry does: writes a snippet (cursor counted from its start), runs a command, or asks the host. */
type SlashEffect = { snippet: () => [text: string, cursor: number] } | { command: FormatCommand } | { action: "image" };
/** What a slash-menu entry asks its host to do, where the editor cannot do it alone. */
export type SlashAction = Extract<SlashEffect, { action: string }>["action"];

interface SlashEntry {
  label: string;
  detail: string;
  effect: SlashEffect;
}

const snippet = (text: string, cursor = text.length): SlashEffect => ({ snippet: () => [text, cursor] });

const slashEntries: readonly SlashEntry[] = [
  { label: "/标题1", detail: "一级标题", effect: snippet("# ") },
  { label: "/标题2", detail: "二级标题", effect: snippet("## ") },
  { label: "/标题3", detail: "三级标题", effect: snippet("### ") },
  { label: "/无序列表", detail: "列表项", effect: snippet("- ") },
  { label: "/有序列表", detail: "编号列表", effect: snippet("1. ") },
  { label: "/任务", detail: "待办勾选", effect: { command: { type: "todo" } } },
  { label: "/引用", detail: "引用块", effect: { command: { type: "insert", kind: "quote" } } },
  { label: "/链接", detail: "Markdown 链接", effect: { snippet: () => [translate("[链接文字](https://)"), 1] } },
  { label: "/图片", detail: "本地或网络图片", effect: { action: "image" } },
  { label: "/提示", detail: "高亮提示块", effect: { command: { type: "insert", kind: "callout" } } },
  { label: "/代码块", detail: "围栏代码", effect: { command: { type: "insert", kind: "code" } } },
  { label: "/分割线", detail: "水平线", effect: { command: { type: "insert", kind: "hr" } } },
  { label: "/粗体", detail: "加粗", effect: snippet("****", 2) },
  { label: "/斜体", detail: "斜体", effect: snippet("**", 1) },
  { label: "/下划线", detail: "下划线", effect: snippet("<u></u>", 3) },
  { label: "/删除线", detail: "删除线", effect: snippet("~~~~", 2) },
  { label: "/高亮", detail: "高亮文本", effect: snippet("====", 2) },
  { label: "/行内公式", detail: "KaTeX $...$", effect: snippet("$$", 1) },
  { label: "/块公式", detail: "KaTeX $$...$$", effect: snippet("$$\n\n$$", 3) },
  { label: "/表格", detail: "插入 Markdown 表格", effect: { command: { type: "insert", kind: "table" } } },
];

// The "KaTeX" details are the same in every language.
const shownDetail = (detail: string) => (detail.startsWith("KaTeX") ? detail : translate(detail));

/** The "/" and query that end at `pos`, when the "/" starts a word: at the start of the note or after a space, tab or line break. */
function slashQuery(state: EditorState, pos: number): { from: number; query: string } | null {
  const line = state.doc.lineAt(pos);
  const run = /\S*$/.exec(line.text.slice(0, pos - line.from))![0];
  if (!run.startsWith("/")) return null;
  const from = pos - run.length;
  if (from > line.from) {
    const before = line.text[from - line.from - 1];
    if (before !== " " && before !== "\t") return null;
  }
  return { from, query: run.slice(1).toLowerCase() };
}

const codeNodes = new Set(["FencedCode", "CodeBlock", "InlineCode"]);

/** Code and formulas are text as typed: a "/" there is no command. */
function inCodeOrMath(state: EditorState, pos: number): boolean {
  for (let node: SyntaxNode | null = syntaxTree(state).resolveInner(pos, 1); node; node = node.parent) {
    if (codeNodes.has(node.name)) return true;
  }
  return insideMath(state, pos);
}

/** The entries whose shown label or detail holds the query, in table order. */
function matchingEntries(query: string): SlashEntry[] {
  return slashEntries.filter((e) => translate(e.label).toLowerCase().includes(query) || shownDetail(e.detail).toLowerCase().includes(query));
}

/** The transaction that replaces the typed range by the entry's snippet or by the command's effect. */
function slashEdit(state: EditorState, effect: Exclude<SlashEffect, { action: "image" }>, from: number, to: number): TransactionSpec {
  if ("snippet" in effect) {
    const [text, cursor] = effect.snippet();
    return { changes: { from, to, insert: text }, selection: EditorSelection.single(from + cursor) };
  }
  const removal = state.changes({ from, to });
  const removed = state.update({ changes: removal, selection: EditorSelection.single(from) }).state;
  const edit = formatEdit(removed, effect.command);
  if (!edit) return { changes: removal, selection: EditorSelection.single(from) };
  return { ...edit, changes: removal.compose(removed.changes(edit.changes)) };
}

function option(entry: SlashEntry, onAction: (action: SlashAction) => void): Completion {
  const { effect } = entry;
  return {
    label: translate(entry.label),
    detail: shownDetail(entry.detail),
    type: "keyword",
    apply: (view, completion, from, to) => {
      const picked = { annotations: [pickedCompletion.of(completion), isolateHistory.of("full")], userEvent: "input.complete" };
      if ("action" in effect) {
        view.dispatch({ changes: { from, to }, selection: EditorSelection.single(from), ...picked });
        onAction(effect.action);
        return;
      }
      view.dispatch({ ...slashEdit(view.state, effect, from, to), ...picked, scrollIntoView: true });
    },
  };
}

/** The slash menu for the note's main editor; `onAction` gets "image" for the image entry. */
export function slashMenu(onAction: (action: SlashAction) => void): Extension {
  const source = (context: CompletionContext): CompletionResult | null => {
    const found = slashQuery(context.state, context.pos);
    if (!found || inCodeOrMath(context.state, found.from)) return null;
    const options = matchingEntries(found.query).map((e) => option(e, onAction));
    return options.length ? { from: found.from, to: context.pos, options, filter: false } : null;
  };
  return [
    autocompletion({ override: [source], activateOnTyping: true, icons: false, optionClass: () => "jq-cm-slash-option" }),
    // Releasing the key opens the list too, also where its "/" did not arrive as typing (an input method).
    EditorView.domEventHandlers({
      keyup: (event, view) => {
        if (event.key === "/") queueMicrotask(() => startCompletion(view));
        return false;
      },
    }),
  ];
}
