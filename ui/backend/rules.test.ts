import { afterEach, describe, expect, it } from "vitest";
import { applyLanguage } from "../i18n/language";
import { isValidNoteName, isWindowsSafeName } from "./names";
import { fileUrlToPath, resolveNoteFilePath } from "./paths";
import { canExportPdf, detectPlatform, revealLabel } from "./platform";

afterEach(() => applyLanguage("zh-CN"));

describe("detectPlatform", () => {
  it.each([
    [{ platform: "Win32" }, "windows"],
    [{ platform: "MacIntel" }, "macos"],
    [{ platform: "Linux x86_64" }, "other"],
    [{ platform: "Win32", userAgentData: { platform: "macOS" } }, "macos"],
    [{ platform: "", userAgentData: { platform: "Windows" } }, "windows"],
    [{ platform: "MacWin" }, "macos"], // the mac test comes first
  ])("%o is %s", (nav, expected) => {
    expect(detectPlatform(nav as unknown as Navigator)).toBe(expected);
  });
  it("is other without a navigator", () => {
    expect(detectPlatform(undefined)).toBe("other");
  });
});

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

describe("fileUrlToPath", () => {
  it.each([
    ["file:///C:/Users/a%20b/x.png", "C:\\Users\\a b\\x.png"],
    ["FILE:///D:/n.md", "D:\\n.md"],
    ["file://server/share/dir/x.png", "\\\\server\\share\\dir\\x.png"],
    ["file://localhost/home/a/x.png", "/home/a/x.png"],
    ["file:///home/a%C3%A9/x.png", "/home/aé/x.png"],
    ["assets/x.png", "assets/x.png"],
    ["https://example.org/x.png", "https://example.org/x.png"],
    ["/abs/x.png", "/abs/x.png"],
  ])("%s → %s", (url, expected) => {
    expect(fileUrlToPath(url)).toBe(expected);
  });
});

describe("resolveNoteFilePath", () => {
  it.each([
    ["assets/a.png", "Work/Plan", "C:\\Data\\Notebooks\\", "C:\\Data\\Notebooks/Work/Plan/assets/a.png"],
    ["assets/a.png", "Work/Plan", "/home/u/Notebooks/", "/home/u/Notebooks/Work/Plan/assets/a.png"],
    ["assets/a.png", "Work/Plan", "/home/u/Notebooks", "/home/u/Notebooks/Work/Plan/assets/a.png"],
    ["C:/pics/a.png", "Work/Plan", "/root", "C:/pics/a.png"],
    ["D:\\pics\\a.png", "Work/Plan", "/root", "D:\\pics\\a.png"],
    ["\\\\host\\a.png", "Work/Plan", "/root", "\\\\host\\a.png"],
    ["/tmp/a.png", "Work/Plan", "/root", "/tmp/a.png"],
    ["file:///C:/x/a.png", "Work/Plan", "/root", "C:\\x\\a.png"],
    ["assets/a.png", "Work/Plan", null, "assets/a.png"],
    ["assets/a.png", "", "/root", "assets/a.png"],
  ])("%s in %s under %s → %s", (source, note, root, expected) => {
    expect(resolveNoteFilePath(source, note, root)).toBe(expected);
  });
});

describe("canExportPdf and revealLabel", () => {
  const withNavigator = (platform: string, run: () => void) => {
    const original = Object.getOwnPropertyDescriptor(globalThis, "navigator");
    Object.defineProperty(globalThis, "navigator", { value: { platform }, configurable: true });
    try {
      run();
    } finally {
      if (original) Object.defineProperty(globalThis, "navigator", original);
    }
  };

  it.each([
    ["Linux x86_64", false, false],
    ["Linux x86_64", true, true], // our shell prints PDFs on Linux too
    ["Win32", false, true],
    ["MacIntel", false, true],
  ])("%s, inside the shell %s: %s", (platform, inside, expected) => {
    const g = globalThis as { window?: unknown };
    const hadWindow = "window" in g;
    if (inside) g.window = { __QUORIN_SHELL__: { windowLabel: "main", platform: "linux" } };
    try {
      withNavigator(platform, () => expect(canExportPdf()).toBe(expected));
    } finally {
      if (inside && !hadWindow) delete g.window;
    }
  });

  it("names the folder action by the platform and the language", () => {
    withNavigator("Win32", () => expect(revealLabel()).toBe("打开文件夹"));
    withNavigator("MacIntel", () => expect(revealLabel()).toBe("在访达中打开"));
    applyLanguage("en");
    withNavigator("MacIntel", () => expect(revealLabel()).toBe("Show in Finder"));
    withNavigator("Linux x86_64", () => expect(revealLabel()).toBe("Open folder"));
  });
});
