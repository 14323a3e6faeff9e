// The editor's public face for the pages, the toolbar and the printable page. Its parts plug in
// through facets: `previewHooks` (preview passes, preview/hooks.ts), `editorHooks` (slash menu,
// drops, preview-only extensions, editorHooks.ts) and `editorHost` (what the host hands in, host.ts).
export { NoteEditor, externalValue, type NoteEditorHandle, type NoteEditorProps } from "./NoteEditor";
export { editorHost, detachedHost, type EditorHost, type ImageStore } from "./host";
export { editorHooks, type EditorHooks } from "./editorHooks";
export { slashMenu } from "./slash/slashMenu";
export { livePreview, previewCatchUp, previewLagging } from "./preview/livePreview";
export { previewHooks, type PreviewHooks, type PreviewContext, type FencedBlock } from "./preview/hooks";
export { hideMark, lineClass, markClass, type Entry } from "./preview/entries";
export { codeBlocksAndMath } from "./code/extension";
export { calloutsAndAlignment } from "./callouts/extension";
export { AlignmentBoundary, noteMarkdown, stockNoteMarkdown } from "./syntax/markdownSyntax";
export * from "./parse";
export { runFormatCommand } from "./commands/format/runFormatCommand";
export { readFormatMarks, announceFormatMarks } from "./commands/format/marks";
export { setActiveFormatTarget, activeFormatTarget, releaseActiveFormatTarget, type FormatTarget } from "./commands/format/target";
export { stripInlineFormatting } from "./commands/format/strip";
export { findAlignmentBlocks } from "./commands/format/alignment";
export { lineBlockPrefix, stripBlockPrefixes, contentSelection, lineRange } from "./commands/format/lineFacts";
export { insertCalloutBlock, insertImageMarkdown } from "./commands/blocks/insert";
export type { FormatCommand, FormatMarks } from "./commands/format/types";
export { writeMarkdownTable } from "./tables/markdown";
export { readTableMeta, writeTableText } from "./tables/meta";
export { tableConstruct } from "./tables/construct";
export { imageConstruct, type ImageConstructOptions } from "./images/construct";
export { ImageWidget } from "./images/widget";
export { MediaDialog, InsertImageDialog, CropDialog, type MediaDialogHandle, type InsertImageOptions } from "./images/dialogs";
export { pickImageFile, type OpenDialog, type OpenDialogOptions } from "../rules/images";
export { headingTracker, collectHeadings, type HeadingSpan } from "./syntax/headingTracker";
