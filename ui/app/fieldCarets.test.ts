// @vitest-environment jsdom
import { afterEach, expect, test, vi } from "vitest";
import { CARET_OFF_ATTRIBUTE, blinkFieldCarets } from "./fieldCarets";

afterEach(() => {
  vi.useRealTimers();
  document.body.replaceChildren();
});

test("the focused text field's caret blinks on the half seconds, rests shown 10 s after the last key, and a field without a caret gets nothing", () => {
  vi.useFakeTimers();
  vi.setSystemTime(2_000_000);
  const [name, other, box] = ["text", "search", "checkbox"].map((type) => {
    const input = document.body.appendChild(document.createElement("input"));
    input.type = type;
    return input;
  });
  const stop = blinkFieldCarets(document, 1000);
  const off = (el: Element) => el.hasAttribute(CARET_OFF_ATTRIBUTE);

  name.focus();
  vi.advanceTimersByTime(499);
  expect(off(name)).toBe(false); // shown half a cycle after the focus
  vi.advanceTimersByTime(1);
  expect(off(name)).toBe(true);
  vi.advanceTimersByTime(500);
  expect(off(name)).toBe(false);
  vi.advanceTimersByTime(500);
  expect(off(name)).toBe(true);

  name.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true }));
  expect(off(name)).toBe(false); // a key shows it at once
  const seen = new Set<boolean>();
  for (let t = 0; t < 14_000; t += 100) {
    vi.advanceTimersByTime(100);
    if (t >= 10_500) seen.add(off(name));
  }
  expect([...seen]).toEqual([false]); // at rest, shown

  // The focus moves on: the field left is shown, the next one blinks.
  vi.advanceTimersByTime(500 - (Date.now() % 500));
  other.focus();
  vi.advanceTimersByTime(500);
  expect([off(name), off(other)]).toEqual([false, true]);
  box.focus();
  vi.advanceTimersByTime(500);
  expect([off(other), off(box)]).toEqual([false, false]);

  other.focus();
  vi.advanceTimersByTime(500);
  expect(off(other)).toBe(true);
  stop();
  expect(off(other)).toBe(false);
  vi.advanceTimersByTime(500);
  expect(off(other)).toBe(false);
});

test("where the desktop's caret does not blink, no field's does", () => {
  vi.useFakeTimers();
  const input = document.body.appendChild(document.createElement("textarea"));
  const stop = blinkFieldCarets(document, 0);
  input.focus();
  vi.advanceTimersByTime(3000);
  expect(input.hasAttribute(CARET_OFF_ATTRIBUTE)).toBe(false);
  stop();
});
