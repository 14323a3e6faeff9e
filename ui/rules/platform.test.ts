import { afterEach, describe, expect, it } from "vitest";
import { applyLanguage } from "../i18n/language";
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
    withNavigator(platform, () => expect(canExportPdf(inside)).toBe(expected));
  });

  it("names the folder action by the platform and the language", () => {
    withNavigator("Win32", () => expect(revealLabel()).toBe("打开文件夹"));
    withNavigator("MacIntel", () => expect(revealLabel()).toBe("在访达中打开"));
    applyLanguage("en");
    withNavigator("MacIntel", () => expect(revealLabel()).toBe("Show in Finder"));
    withNavigator("Linux x86_64", () => expect(revealLabel()).toBe("Open folder"));
  });
});
