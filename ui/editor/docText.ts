// The editor's text as one string for its owner, built from the last text the editor joined
// (a flat string) and the edits since: each report cuts those edits into that same text, so it
// costs next to nothing and copies nothing. The engine keeps such a string as its pieces and
// copies them into one string only when someone first reads it, which for a long note costs
// milliseconds (a fresh allocation of its size); cutting into the last text handed out instead
// would make every report pay that copy, whether anyone read the text or not.
import type { ChangeSet, Text } from "@codemirror/state";

/** Edits of more ranges than this since the flat text are joined from the lines: a string of
 *  many small pieces costs whoever reads it more than one join. */
const MAX_RANGES = 64;
/** Nor is more text typed since than this cut in again at every report. */
const MAX_INSERTED = 32768;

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

/** How much of its start a report hands over apart from the text. */
export const TEXT_HEAD_LENGTH = 1024;

/** The first TEXT_HEAD_LENGTH characters of the document (all of a shorter one). */
export const headOf = (doc: Text) => doc.sliceString(0, Math.min(doc.length, TEXT_HEAD_LENGTH));

export class DocText {
  /** A flat text, the document it is the text of, and the edits from it to `latest`. */
  private flat: string;
  private flatDoc: Text;
  private latest: Text;
  private since: ChangeSet | null = null;
  /** The last text handed out, and its document. */
  private handed: string;
  private handedDoc: Text;

  constructor(doc: Text, text?: string) {
    this.flatDoc = this.latest = this.handedDoc = doc;
    this.flat = this.handed = text !== undefined && isDocString(text) && text.length === doc.length ? text : joined(doc);
  }

  /** An edit that led from document `from` to `to`. */
  change(changes: ChangeSet, from: Text, to: Text): void {
    if (from !== this.latest)
      this.since = null; // an edit went by unseen: the next text is joined
    else if (this.latest === this.flatDoc) this.since = changes;
    else if (this.since) this.since = this.since.compose(changes);
    this.latest = to;
  }

  /** The document is now `doc`, whose text is `text` (a text loaded from elsewhere). */
  reset(doc: Text, text: string): void {
    this.flatDoc = this.latest = this.handedDoc = doc;
    this.since = null;
    this.flat = this.handed = text;
  }

  /** The text of `doc`, which should be the last document given. */
  textOf(doc: Text): string {
    if (doc === this.handedDoc) return this.handed;
    let text: string | null = null;
    if (doc === this.latest && this.since && this.since.length === this.flat.length) text = cut(this.flat, this.since);
    if (text === null) {
      // Joined from the lines: a flat string, which the next reports cut into.
      text = joined(doc);
      this.flat = text;
      this.flatDoc = this.latest = doc;
      this.since = null;
    }
    this.handed = text;
    this.handedDoc = doc;
    return text;
  }
}

function cut(text: string, changes: ChangeSet): string | null {
  let ranges = 0;
  changes.iterChangedRanges(() => void ranges++);
  if (ranges > MAX_RANGES) return null;
  let size = 0;
  changes.iterChanges((_fromA, _toA, fromB, toB) => void (size += toB - fromB));
  if (size > MAX_INSERTED) return null;
  let out = "";
  let pos = 0;
  changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    out += text.slice(pos, fromA) + (inserted.lines === 1 ? inserted.sliceString(0) : joined(inserted));
    pos = toA;
  });
  return out + text.slice(pos);
}
