// Dates of the lists: year, two-digit month, day and the time on a 24-hour clock, in the
// interface language; a missing or unreadable time reads "Unknown".
//
// The two interface languages' forms are written out by hand: the first Intl object of a page
// loads the engine's locale data, which cost the start (the notes list shows dates in its first
// frame) more than anything else the list draws. The output is Intl's, character for character
// (dates.test.ts); a year outside 1000–9999 goes to Intl itself.
import { currentLanguage, type Language } from "./language";
import { translate } from "./translate";

export const DATE_TIME_OPTIONS: Intl.DateTimeFormatOptions = {
  year: "numeric",
  month: "2-digit",
  day: "2-digit",
  hour: "2-digit",
  minute: "2-digit",
  second: "2-digit",
  hourCycle: "h23",
};

const formats = new Map<string, Intl.DateTimeFormat>();

function formatFor(language: string): Intl.DateTimeFormat {
  let format = formats.get(language);
  if (!format) {
    format = new Intl.DateTimeFormat(language, DATE_TIME_OPTIONS);
    formats.set(language, format);
  }
  return format;
}

const two = (n: number) => (n < 10 ? "0" : "") + n;

/** `ms` in the language's form, as Intl.DateTimeFormat with the options above writes it. */
export function formatTime(ms: number, language: Language): string {
  const d = new Date(ms);
  const year = d.getFullYear();
  if (year < 1000 || year > 9999) return formatFor(language).format(ms);
  const time = `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
  const month = two(d.getMonth() + 1);
  const day = two(d.getDate());
  return language === "en" ? `${month}/${day}/${year}, ${time}` : `${year}/${month}/${day} ${time}`;
}

export function formatDateTime(iso: string | null | undefined): string {
  const ms = iso ? Date.parse(iso) : NaN;
  return Number.isFinite(ms) ? formatTime(ms, currentLanguage()) : translate("未知");
}
