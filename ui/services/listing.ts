// Every open note is read every 2.5 s, and a large note's answer is megabytes that are nearly
// always the same as the last time. Each answer's text is compared with the last one of its
// request and parsed only when it changed: the shell hands back the very text it held when nothing
// changed, so that comparison costs nothing, and an unchanged answer comes back as the very value
// of the last one.

/** The last answer's text and parsed value of each request, by key. Values handed back may be
 *  the ones handed back before: callers treat them as read-only. */
export class ParsedAnswers<K, T> {
  private readonly last = new Map<K, { text: string; value: T }>();

  constructor(private readonly parse: (text: string) => unknown = JSON.parse) {}

  /** Reads the answer's text and parses it only when it differs from the last one of the key. */
  async read(key: K, readText: () => Promise<string>): Promise<T> {
    const text = await readText();
    let held = this.last.get(key);
    if (held === undefined || held.text !== text) {
      held = { text, value: this.parse(text) as T };
      this.last.set(key, held);
    }
    return held.value;
  }

  /** Forgets every key but these; returns the keys forgotten. */
  keepOnly(keys: ReadonlySet<K>): K[] {
    const gone = [...this.last.keys()].filter((k) => !keys.has(k));
    for (const k of gone) this.last.delete(k);
    return gone;
  }
}
