// A journal record of a mirror key is the JSON of the window's list of unsaved entries. The list
// goes to the journal's worker as what changed since the list before: a long text that is the
// same is only named, and one that changed (a draft, key by key) goes as the stretch that differs.
// The worker builds the list again and writes its JSON, so the page never copies or serialises a
// long note on a keystroke.

export type ListItem = Readonly<Record<string, unknown>>;
/** A record's value: its text, or the list whose JSON it is. */
export type JournalValue = string | readonly ListItem[];

export const journalText = (value: JournalValue): string => (typeof value === "string" ? value : JSON.stringify(value));

/** Strings at least this long go as differences; shorter ones as they are. */
const LONG = 4096;

/** A field: [name, value] as it is, [name] a long text unchanged, [name, from, to, insert] one
 *  that changed from the text before. */
type WireField = [string] | [string, unknown] | [string, number, number, string];
export type WireList = WireField[][];

const slotOf = (path: unknown, name: string) => String(path) + "\0" + name;

const BLOCK = 16384;
const same = (a: string, b: string, from: number, to: number) => a.slice(from, to) === b.slice(from, to);

/** The one stretch where `b` differs from `a`: a.slice(0, from) + insert + a.slice(to) === b. Compares
 *  blocks of text rather than characters, so a long note costs a fraction of a millisecond. */
export function textDifference(a: string, b: string): [number, number, string] {
  const max = Math.min(a.length, b.length);
  let head = 0;
  while (head + BLOCK <= max && same(a, b, head, head + BLOCK)) head += BLOCK;
  for (let size = BLOCK >> 1; size > 0; size >>= 1) if (head + size <= max && same(a, b, head, head + size)) head += size;
  const room = max - head;
  let tail = 0;
  const sameEnd = (from: number, to: number) => a.slice(a.length - to, a.length - from) === b.slice(b.length - to, b.length - from);
  while (tail + BLOCK <= room && sameEnd(tail, tail + BLOCK)) tail += BLOCK;
  for (let size = BLOCK >> 1; size > 0; size >>= 1) if (tail + size <= room && sameEnd(tail, tail + size)) tail += size;
  return [head, a.length - tail, b.slice(head, b.length - tail)];
}

/** The page's side: the long texts last sent, per key and entry. */
export class ListSender {
  private readonly sent = new Map<string, Map<string, string>>();

  encode(key: string, items: readonly ListItem[]): WireList {
    const before = this.sent.get(key);
    const now = new Map<string, string>();
    const wire = items.map((item) =>
      Object.entries(item)
        .filter(([, value]) => value !== undefined)
        .map(([name, value]): WireField => {
          if (typeof value !== "string" || value.length < LONG || name === "path") return [name, value];
          const slot = slotOf(item.path, name);
          now.set(slot, value);
          const old = before?.get(slot);
          if (old === undefined) return [name, value];
          if (old === value) return [name];
          return [name, ...textDifference(old, value)];
        }),
    );
    this.sent.set(key, now);
    return wire;
  }

  /** The next list of the key goes whole (after a put that failed on the way). */
  forget(key: string): void {
    this.sent.delete(key);
  }
}

/** The worker's side: builds each list again from the texts it holds. */
export class ListReceiver {
  private readonly held = new Map<string, Map<string, string>>();

  /** Whether the next list of the key may come as its changes from the last one. */
  holds(key: string): boolean {
    return this.held.has(key);
  }

  decode(key: string, wire: WireList): ListItem[] {
    const before = this.held.get(key);
    const now = new Map<string, string>();
    const items = wire.map((fields) => {
      const path = fields.find((f) => f[0] === "path")?.[1];
      const item: Record<string, unknown> = {};
      for (const field of fields) {
        const name = field[0];
        if (field.length === 2 && (typeof field[1] !== "string" || field[1].length < LONG || name === "path")) {
          item[name] = field[1];
          continue;
        }
        const slot = slotOf(path, name);
        const old = before?.get(slot);
        let value: string;
        if (field.length === 2) value = field[1] as string;
        else if (old === undefined) throw new Error("journal list out of step");
        else if (field.length === 1) value = old;
        else value = old.slice(0, field[1]) + field[3] + old.slice(field[2]);
        now.set(slot, value);
        item[name] = value;
      }
      return item;
    });
    this.held.set(key, now);
    return items;
  }

  forget(key: string): void {
    this.held.delete(key);
  }
}
