// The nodes of the Markdown tree whose children are blocks: a walk for top-level block nodes
// (definitions, paragraphs, code) enters these and skips the rest.
export const blockContainers: ReadonlySet<string> = new Set(["Document", "Blockquote", "BulletList", "OrderedList", "ListItem"]);
