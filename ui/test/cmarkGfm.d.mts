export function cmarkPresent(): boolean;
export function cmarkHtml(markdown: string): string;
