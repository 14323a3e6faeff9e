export function realMarkdownFiles(maxSize?: number): string[];
