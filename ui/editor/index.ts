// The editor's public face for the pages, the toolbar and the printable page.
export { NoteEditor, externalValue, type NoteEditorHandle, type NoteEditorProps } from "./NoteEditor";
export { livePreview, previewCatchUp, previewLagging } from "./preview/livePreview";
export { previewHooks, type PreviewHooks, type PreviewContext, type FencedBlock } from "./preview/hooks";
export { hideMark, lineClass, markClass, type Entry } from "./preview/entries";
export { AlignmentBoundary, noteMarkdownParser, findCodeLanguage, highlightCodeTokens, noteMarkdown } from "./markdownSyntax";
export { runFormatCommand } from "./format/runFormatCommand";
export { readFormatMarks, announceFormatMarks } from "./format/marks";
export { setActiveFormatTarget, activeFormatTarget, releaseActiveFormatTarget, type FormatTarget } from "./format/target";
export { stripInlineFormatting } from "./format/strip";
export { findAlignmentBlocks, findAlignmentBlocksInText, type AlignmentBlock } from "./format/alignment";
export { lineBlockPrefix, stripBlockPrefixes, contentSelection, lineRange } from "./format/lineFacts";
export { insertCalloutBlock, insertImageMarkdown } from "./blocks/insert";
export { editorHooks } from "./editorHooks";
export type { FormatCommand, FormatMarks } from "./format/types";
export { isTableStart, parseMarkdownTable, writeMarkdownTable, type TableModel, type TableAlign } from "./tables/markdown";
export { readTableMeta, readTableMetaInText, normalizeTableMeta, writeTableText, type TableMeta, type CellRecord } from "./tables/meta";
