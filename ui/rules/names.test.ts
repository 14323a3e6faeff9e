import { describe, expect, it } from "vitest";
import { isValidNoteName, isWindowsSafeName, noteNameRefusal } from "./names";

describe("isWindowsSafeName", () => {
  it.each([
    ["Plan", true],
    ["", false],
    ["ends with dot.", false],
    ["ends with space ", false],
    ["a:b", false],
    ["a<b", false],
    ["a>b", false],
    ['a"b', false],
    ["a/b", false],
    ["a\\b", false],
    ["a|b", false],
    ["a?b", false],
    ["a*b", false],
    ["tab\there", false],
    ["NUL", false],
    ["nul .txt", false],
    ["con", false],
    ["CON.txt", false],
    ["COM1 .md", false],
    ["com¹", false],
    ["LPT9", false],
    ["CON  ", false],
    ["NULL", true],
    ["CONSOLE", true],
    ["COM0", true],
    ["COM10", true],
    ["笔记", true],
  ])("%j → %s", (name, expected) => {
    expect(isWindowsSafeName(name)).toBe(expected);
  });
});

describe("isValidNoteName", () => {
  it.each([
    ["Plan", true],
    ["  Plan  ", true],
    ["   ", false],
    ["  .hidden", false],
    ["a/b", false],
    ["a\\b", false],
    ["a:b", false],
    // The Windows rules hold on every platform.
    ["CON", false],
    ["what?", false],
    ["trailing.", false],
  ])("%j → %s", (name, expected) => {
    expect(isValidNoteName(name)).toBe(expected);
  });
});

describe("noteNameRefusal", () => {
  it.each([
    ["v2 *draft*", "名称包含 Windows 不支持的字符、保留名称或结尾空格/句点"],
    ['"q"', "名称包含 Windows 不支持的字符、保留名称或结尾空格/句点"],
    ["<z>", "名称包含 Windows 不支持的字符、保留名称或结尾空格/句点"],
    ["|p", "名称包含 Windows 不支持的字符、保留名称或结尾空格/句点"],
    ["?w", "名称包含 Windows 不支持的字符、保留名称或结尾空格/句点"],
    ["a:b", "名称包含 Windows 不支持的字符、保留名称或结尾空格/句点"],
    ["   ", "名称不能为空"],
    [" .hidden", "名称不能以 . 开头"],
    ["计划 v2", null],
  ])("%j → %j", (name, expected) => {
    expect(noteNameRefusal(name)).toBe(expected);
  });
});
