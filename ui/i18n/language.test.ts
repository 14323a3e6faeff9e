// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { applyLanguage, currentLanguage, LANGUAGE_KEY, startLanguage } from "./language";

describe("the document's language", () => {
  it("follows the language, also when another window changes it", () => {
    startLanguage();
    expect(document.documentElement.lang).toBe("zh-CN");
    applyLanguage("en");
    expect(document.documentElement.lang).toBe("en");
    localStorage.setItem(LANGUAGE_KEY, "zh-CN");
    window.dispatchEvent(new StorageEvent("storage", { key: LANGUAGE_KEY }));
    expect(currentLanguage()).toBe("zh-CN");
    expect(document.documentElement.lang).toBe("zh-CN");
  });
});
