// Dates of the lists: year, two-digit month, day and the time on a 24-hour clock, in the
// interface language; a missing or unreadable time reads "Unknown".
import { currentLanguage } from "./language";
import { translate } from "./translate";

const formats = new Map<string, Intl.DateTimeFormat>();

function formatFor(language: string): Intl.DateTimeFormat {
  let format = formats.get(language);
  if (!format) {
    format = new Intl.DateTimeFormat(language, {
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
      hour: "2-digit",
      minute: "2-digit",
      second: "2-digit",
      hourCycle: "h23",
    });
    formats.set(language, format);
  }
  return format;
}

export function formatDateTime(iso: string | null | undefined): string {
  const ms = iso ? Date.parse(iso) : NaN;
  return Number.isFinite(ms) ? formatFor(currentLanguage()).format(ms) : translate("未知");
}
