// How the journal's database keeps a record: the JSON text of the key's list at one moment, then
// the changes of each later list as they came (journalLists.ts), each its own small entry. While
// a long note is typed in, a put then writes the few characters that changed, not the note's
// megabytes again (which took a put of a 1 MB note's list 100 to 200 ms of the worker's time).
// Every so many changes the whole text is written again and the changes after it dropped, in one
// transaction. A record reads as the text of its list with every change kept applied, which is
// the text the journal was last given: the changes come in order, one write at a time per key.
import { ListReceiver, type ListItem, type WireList } from "./journalLists";

/** The database's side: entries by key, a transaction per call. */
export interface LogStore {
  get(key: string): Promise<unknown>;
  /** The values of the keys from `from` up to, not including, `to`, in key order. */
  range(from: string, to: string): Promise<unknown[]>;
  keys(): Promise<string[]>;
  /** Puts the entries, then deletes the ranges [from, to) and the keys, all in one transaction. */
  write(puts: readonly [string, unknown][], deletes: readonly (string | [string, string])[]): Promise<void>;
}

/** Changes kept after a whole text before the next put writes the whole text again. */
export const CHANGES_PER_TEXT = 64;

// A change's key sorts after its record's and before any other record's: mirror keys hold no
// control characters.
const changeKey = (key: string, n: number) => `${key}\u0001${String(n).padStart(8, "0")}`;
const changes = (key: string): [string, string] => [`${key}\u0001`, `${key}\u0002`];
const isChangeKey = (key: string) => key.includes("\u0001");

export class JournalLog {
  /** Per key, how many changes follow its whole text on disk, as this log wrote them; a key
   *  without one gets its whole text with its next put. */
  private readonly kept = new Map<string, number>();

  constructor(
    private readonly store: LogStore,
    private readonly changesPerText = CHANGES_PER_TEXT,
  ) {}

  /** Writes the record's whole text, dropping the changes an earlier one kept. A text given as
   *  it is (not a list) is no list the next changes could apply to: the next list goes whole. */
  async putText(key: string, text: string): Promise<void> {
    this.kept.delete(key);
    await this.store.write([[key, text]], [changes(key)]);
  }

  /** Writes the key's new list: as `wire`, its changes from the list this log last wrote for the
   *  key, when they are that (null: the list came whole), else as its whole text. */
  async putList(key: string, items: readonly ListItem[], wire: WireList | null): Promise<void> {
    const count = this.kept.get(key);
    if (wire === null || count === undefined || count >= this.changesPerText) {
      await this.putText(key, JSON.stringify(items));
      this.kept.set(key, 0);
      return;
    }
    this.kept.delete(key);
    await this.store.write([[changeKey(key, count + 1), wire]], []);
    this.kept.set(key, count + 1);
  }

  async delete(key: string): Promise<void> {
    this.kept.delete(key);
    await this.store.write([], [changes(key), key]);
  }

  /** After a failed write of the key: the next put writes its whole text. */
  failed(key: string): void {
    this.kept.delete(key);
  }

  async get(key: string): Promise<string | undefined> {
    const text = await this.store.get(key);
    if (typeof text !== "string") return undefined;
    const later = await this.store.range(...changes(key));
    if (later.length === 0) return text;
    const lists = new ListReceiver();
    let items = lists.decode(
      key,
      (JSON.parse(text) as ListItem[]).map((item) => Object.entries(item) as WireList[number]),
    );
    for (const wire of later) items = lists.decode(key, wire as WireList);
    return JSON.stringify(items);
  }

  async keys(): Promise<string[]> {
    return (await this.store.keys()).filter((k) => !isChangeKey(k));
  }
}
