// Whole-cell styles of the metadata turned into Markdown inside the cell's text, so the
// cell editor shows and edits them like any other format.
import type { CellRecord } from "./meta";

const cellStyleFields = ["color", "bg", "bold", "italic", "underline", "strike"] as const;

// A colour goes into an HTML attribute of the note text: anything that could close the
// attribute or the tag is not taken.
const safeColour = /^[#\w\s(),.%+-]{1,64}$/;

/** The cell text with the record's styles written in, and the record without them. */
export function takeCellStyles(text: string, record: CellRecord): { text: string; record: CellRecord } {
  const rest: CellRecord = { ...record };
  for (const f of cellStyleFields) delete rest[f];
  if (!cellStyleFields.some((f) => record[f]) || text.trim() === "") return { text, record: rest };
  let out = text;
  if (record.bold) out = `**${out}**`;
  if (record.italic) out = `*${out}*`;
  if (record.underline) out = `<u>${out}</u>`;
  else if (record.strike) out = `~~${out}~~`;
  const bg = typeof record.bg === "string" ? record.bg.trim() : "";
  if (bg && safeColour.test(bg)) out = `<mark style="background-color:${bg}">${out}</mark>`;
  const color = typeof record.color === "string" ? record.color.trim() : "";
  if (color && safeColour.test(color)) out = `<span style="color:${color}">${out}</span>`;
  return { text: out, record: rest };
}
