export function realMarkdownFiles(maxSize?: number): string[];
export function realMarkdownSample(step?: number): string[];
