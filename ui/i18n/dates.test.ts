import { describe, expect, it } from "vitest";
import { DATE_TIME_OPTIONS, formatTime } from "./dates";

describe("formatTime", () => {
  const intl = (ms: number, language: string) => new Intl.DateTimeFormat(language, DATE_TIME_OPTIONS).format(ms);
  // Single digits, midnight, the last second of a year, a leap day, the edges of the years written by hand.
  const times = [
    "2026-01-05T03:04:05Z",
    "2026-12-31T23:59:59Z",
    "2024-02-29T00:00:00Z",
    "2026-07-16T12:30:00.999Z",
    "1000-01-01T12:00:00Z",
    "9999-12-31T12:00:00Z",
  ].map((iso) => Date.parse(iso));
  for (const language of ["zh-CN", "en"] as const)
    for (const zone of ["UTC", "Asia/Shanghai", "America/New_York"])
      it(`writes what Intl writes in ${language}, ${zone}`, () => {
        const saved = process.env.TZ;
        process.env.TZ = zone;
        try {
          for (const ms of times) expect(formatTime(ms, language)).toBe(intl(ms, language));
        } finally {
          if (saved === undefined) delete process.env.TZ;
          else process.env.TZ = saved;
        }
      });

  it("leaves other years to Intl", () => {
    for (const iso of ["0999-06-01T12:00:00Z", "+012345-06-01T12:00:00Z", "-000001-06-01T12:00:00Z"])
      for (const language of ["zh-CN", "en"] as const) expect(formatTime(Date.parse(iso), language)).toBe(intl(Date.parse(iso), language));
  });
});
