// The editor's view-free parse functions: what the printable renderer may use of the editor.
// Nothing here makes a view or touches the page.
export { noteMarkdownParser, findCodeLanguage, highlightCodeTokens, type CodeToken } from "./syntax/markdownSyntax";
export { findAlignmentBlocksInText, type AlignmentBlock, type Align } from "./commands/format/alignment";
export { parseImageAlt, formatImageAlt, isValidCrop, type ImageAltMeta, type CropRect } from "./images/alt";
export { findImageLinks, resolveImageSource, type ImageLink } from "./images/link";
// Styles only the two elements it is given.
export { applyImageCrop } from "./images/crop";
export { ImageRules, imageAcceptList, isSupportedImageFile } from "../rules/images";
export { isTableStart, parseMarkdownTable, type TableModel, type TableAlign } from "./tables/markdown";
export { headRowCount } from "./tables/grid";
export { readTableMetaInText, parseMetaLine, normalizeTableMeta, type TableMeta, type CellRecord } from "./tables/meta";
export { parseCalloutHead, parseCalloutSpec, setCalloutIcon, type CalloutHead, type CalloutSpec } from "./callouts/calloutHead";
export { findMathRanges, type MathRange } from "./code/math";
export { readOpeningLine, closesFence, type OpeningLine } from "./code/fenceLines";
export { isRuleLine } from "./syntax/lineShapes";
export { isMathSpan } from "./syntax/mathSpans";
export { normalizeLabel } from "./syntax/linkReferences";
