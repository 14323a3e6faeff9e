// The tree is listed every 2.5 s, and on a large library its answer is megabytes of JSON that
// are nearly always the same as the last time. Its text is compared with the last answer's and
// parsed only when it changed: an unchanged answer comes back as the very value of the last one.

/** Reads a command's answer as text and parses it only when it differs from the last one read.
 *  The value handed back may be the one handed back before: callers treat it as read-only. */
export function parsedWhenChanged<T>(readText: () => Promise<string>, parse: (text: string) => unknown = JSON.parse): () => Promise<T> {
  let last: { text: string; value: T } | null = null;
  return async () => {
    const text = await readText();
    if (last === null || last.text !== text) last = { text, value: parse(text) as T };
    return last.value;
  };
}
