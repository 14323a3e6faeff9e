// The editor's public face for the pages, the toolbar and the printable page.
export { NoteEditor, externalValue, type NoteEditorHandle, type NoteEditorProps } from "./NoteEditor";
export { livePreview, previewCatchUp, previewLagging } from "./preview/livePreview";
export { previewHooks, type PreviewHooks, type PreviewContext, type FencedBlock } from "./preview/hooks";
export { hideMark, lineClass, markClass, type Entry } from "./preview/entries";
export { AlignmentBoundary, noteMarkdownParser, findCodeLanguage, highlightCodeTokens, noteMarkdown } from "./syntax/markdownSyntax";
export { runFormatCommand } from "./commands/format/runFormatCommand";
export { readFormatMarks, announceFormatMarks } from "./commands/format/marks";
export { setActiveFormatTarget, activeFormatTarget, releaseActiveFormatTarget, type FormatTarget } from "./commands/format/target";
export { stripInlineFormatting } from "./commands/format/strip";
export { findAlignmentBlocks, findAlignmentBlocksInText, type AlignmentBlock } from "./commands/format/alignment";
export { lineBlockPrefix, stripBlockPrefixes, contentSelection, lineRange } from "./commands/format/lineFacts";
export { insertCalloutBlock, insertImageMarkdown } from "./commands/blocks/insert";
export { editorHooks } from "./editorHooks";
export type { FormatCommand, FormatMarks } from "./commands/format/types";
export { isTableStart, parseMarkdownTable, writeMarkdownTable, type TableModel, type TableAlign } from "./tables/markdown";
export { readTableMeta, readTableMetaInText, normalizeTableMeta, writeTableText, type TableMeta, type CellRecord } from "./tables/meta";
