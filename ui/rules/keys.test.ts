import { describe, expect, it } from "vitest";
import { isInputMethodKey } from "./keys";

describe("isInputMethodKey", () => {
  it.each([
    ["an Escape while composing", { key: "Escape", isComposing: true, keyCode: 27 }, true],
    ["a key the input method processes", { key: "Process", isComposing: false, keyCode: 229 }, true],
    ["a React event of a composition", { key: "Enter", keyCode: 13, nativeEvent: { isComposing: true } }, true],
    ["a plain Escape", { key: "Escape", isComposing: false, keyCode: 27 }, false],
    ["a plain Enter from React", { key: "Enter", keyCode: 13, nativeEvent: { isComposing: false } }, false],
  ])("%s → %s", (_name, event, expected) => {
    expect(isInputMethodKey(event)).toBe(expected);
  });
});
