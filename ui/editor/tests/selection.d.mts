export function parseSelection(marked: string): { doc: string; anchor: number; head: number };
export function markSelection(doc: string, anchor: number, head: number): string;
