// The editor's text as one string for its owner, kept by applying each edit to the text last
// handed out: joining a long note from its tens of thousands of lines costs milliseconds on
// every report, while cutting the edit into the last text costs next to nothing (the engine
// copies the pieces into one string once, when the text is first read).
import type { ChangeSet, Text } from "@codemirror/state";

/** An edit of more ranges than this is joined from the lines: a string of many small pieces
 *  costs whoever reads it more than one join. */
const MAX_RANGES = 64;

const joined = (doc: Text) => doc.toJSON().join("\n");

/** A string is the text of the document made from it when no line break in it is a "\r",
 *  which the editor would read as a break of its own. */
const isDocString = (text: string) => !text.includes("\r");

/** The text of the document the editor makes of `text`: it reads "\r\n", a lone "\r" and "\n"
 *  as line breaks and joins its lines with "\n"; a byte-order mark at the start is not shown. */
export function docStringOf(text: string): string {
  const body = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  return isDocString(body) ? body : body.replace(/\r\n?/g, "\n");
}

export class DocText {
  /** The last text handed out, the document it is the text of, and the edits since. */
  private text: string;
  private base: Text;
  private latest: Text;
  private changes: ChangeSet | null = null;

  constructor(doc: Text, text?: string) {
    this.base = this.latest = doc;
    this.text = text !== undefined && isDocString(text) && text.length === doc.length ? text : joined(doc);
  }

  /** An edit that led from document `from` to `to`. */
  change(changes: ChangeSet, from: Text, to: Text): void {
    if (from !== this.latest)
      this.changes = null; // an edit went by unseen: the next text is joined
    else if (this.latest === this.base) this.changes = changes;
    else if (this.changes) this.changes = this.changes.compose(changes);
    this.latest = to;
  }

  /** The document is now `doc`, whose text is `text` (a text loaded from elsewhere). */
  reset(doc: Text, text: string): void {
    this.base = this.latest = doc;
    this.changes = null;
    this.text = text;
  }

  /** The text of `doc`, which should be the last document given. */
  textOf(doc: Text): string {
    if (doc === this.base) return this.text;
    let text: string | null = null;
    if (doc === this.latest && this.changes && this.changes.length === this.text.length) text = cut(this.text, this.changes);
    this.reset(doc, text ?? joined(doc));
    return this.text;
  }
}

function cut(text: string, changes: ChangeSet): string | null {
  let ranges = 0;
  changes.iterChangedRanges(() => void ranges++);
  if (ranges > MAX_RANGES) return null;
  let out = "";
  let pos = 0;
  changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    out += text.slice(pos, fromA) + (inserted.lines === 1 ? inserted.sliceString(0) : joined(inserted));
    pos = toA;
  });
  return out + text.slice(pos);
}
