import { afterEach, describe, expect, it } from "vitest";
import { applyLanguage } from "../i18n/language";
import { ensureTitleLine, keepsTitleLine, replaceTitleKeepingWrapper, setTitleLine, stripTitleWrappers, titleFromText, titledOnOpen } from "./titles";

afterEach(() => applyLanguage("zh-CN"));

describe("stripTitleWrappers", () => {
  it.each([
    ["  Plan  ", "Plan"],
    ["**Plan**", "Plan"],
    ["**__Plan__**", "Plan"],
    ["__**Plan**__", "Plan"],
    ["~~Plan~~", "Plan"],
    ["`Plan`", "Plan"],
    ["<U>Plan</u>", "Plan"],
    ["<mark>Plan</mark>", "Plan"],
    ['<mark style="background:#ff0">Plan</mark>', "Plan"],
    ['<span style="color:red">Plan</span>', "Plan"],
    ["<span>Plan</span>", "<span>Plan</span>"],
    ["*Plan*", "Plan"],
    ["_Plan_", "Plan"],
    ["*", "*"],
    ["**", "**"],
    ["****", "****"],
    ["** Plan **", "Plan"],
    ['**<span style="color:red">*Plan*</span>**', "Plan"],
  ])("%j → %j", (text, expected) => {
    expect(stripTitleWrappers(text)).toBe(expected);
  });
});

describe("replaceTitleKeepingWrapper", () => {
  it.each([
    [" **Old** ", "New", " **New** "],
    ['<mark class="x">Old</mark>', " New ", '<mark class="x">New</mark>'],
    ["<U>Old</U>", "New", "<U>New</U>"],
    ["**__Old__**", "New", "**New**"], // only the outermost wrapper
    ["Old", "New", "New"],
    ["Old", "   ", "未命名笔记"],
  ])("%j with %j → %j", (heading, title, expected) => {
    expect(replaceTitleKeepingWrapper(heading, title)).toBe(expected);
  });
  it("uses the English untitled name in English mode", () => {
    applyLanguage("en");
    expect(replaceTitleKeepingWrapper("*Old*", "")).toBe("*Untitled note*");
  });
});

describe("titleFromText", () => {
  it.each([
    ["# Plan\nbody", "Plan"],
    ["\uFEFF# **Plan**  \r\nbody", "Plan"],
    ["#\tPlan", "Plan"],
    ["## Plan", null],
    ["#Plan", null],
    ["Plan", null],
    ["# ", null],
    ["# ****", "****"],
    ["# ** **", null],
    ["", null],
    ["# C5\r\rOld Mac line ends.\r", "C5"],
  ])("%j → %j", (text, expected) => {
    expect(titleFromText(text)).toBe(expected);
  });
});

describe("ensureTitleLine", () => {
  it.each([
    ["# Plan\n\n\n", "Plan", "# Plan\n"],
    ["# Plan\r\nbody\r\n", "Plan", "# Plan\nbody\n"],
    ["\n\nbody", "Plan", "# Plan\nbody"],
    ["", "Plan", "# Plan\n"],
    ["  \n ", "Plan", "# Plan\n"],
    ["\uFEFFbody", "Plan", "# Plan\nbody"],
    ["# Other\nbody", "Plan", "# Other\nbody"],
    ["body", "", "# 未命名笔记\nbody"],
    ["# C5\r\rOld Mac line ends.\r", "C5", "# C5\n\nOld Mac line ends.\n"],
  ])("%j titled %j → %j", (text, title, expected) => {
    expect(ensureTitleLine(text, title)).toBe(expected);
  });
});

describe("keepsTitleLine", () => {
  // A head it answers yes for is one whose text ensureTitleLine gives back as it is, and whose
  // title titleFromText reads from the head alone.
  const rest = "\n\nBody of a long note.\n".repeat(100);
  it.each([
    ["# Title\n\nBody", true],
    ["# Title\n\n\n   \n", false], // nothing but blank lines after the title within the head
    ["# Title", false], // line 1 may go on past the head
    ["Body without a title\nmore", false],
    ["#Title\nbody", false],
    ["\uFEFF# Title\nbody", false],
    ["# Title\r\nbody", false],
    ["# **Title**\nbody", true],
  ])("%j: %s", (head, kept) => {
    expect(keepsTitleLine(head)).toBe(kept);
    if (kept) {
      const text = head + rest;
      expect(ensureTitleLine(text, "Name")).toBe(text);
      expect(titleFromText(head)).toBe(titleFromText(text));
    }
  });
});

describe("setTitleLine", () => {
  it.each([
    ["# **Old**\nbody", "New", "# **New**\nbody"],
    ["#   Old  \r\nbody\r\nmore", "New", "# New  \nbody\nmore"],
    ["body", "New", "# New\nbody"],
    ["", "New", "# New\n"],
    ["# Old", "", "# 未命名笔记"],
    ["# Old\r\rbody\r", "New", "# New\n\nbody\n"],
  ])("%j titled %j → %j", (text, title, expected) => {
    expect(setTitleLine(text, title)).toBe(expected);
  });
});

describe("titledOnOpen", () => {
  it.each([
    // The user's own line 1 stays, whatever its title; line ends and a byte-order mark too.
    ["# 科技爱好者周刊（第 177 期）：iPad 的真正用途\n正文", "issue-177", "# 科技爱好者周刊（第 177 期）：iPad 的真正用途\n正文"],
    ["\uFEFF# Plan\r\nbody\r\n", "Plan", "\uFEFF# Plan\r\nbody\r\n"],
    ["# C5\r\rOld Mac line ends.\r", "C5", "# C5\r\rOld Mac line ends.\r"],
    ["# Plan\n\n\n", "Plan", "# Plan\n\n\n"],
    // A title line is added only where there is none, in the text's own line ends.
    ["## Appendix A\nText", "Notes", "# Notes\n## Appendix A\nText"],
    ["\r\nbody\r\nmore", "Plan", "# Plan\r\nbody\r\nmore"],
    ["\uFEFFbody", "Plan", "\uFEFF# Plan\nbody"],
    ["", "Plan", "# Plan\n"],
    // An empty title line gets the title.
    ["# \nbody", "Plan", "# Plan\nbody"],
    ["#\r\nbody", "Plan", "# Plan\r\nbody"],
  ])("%j titled %j → %j", (text, title, expected) => {
    expect(titledOnOpen(text, title)).toBe(expected);
  });
});
