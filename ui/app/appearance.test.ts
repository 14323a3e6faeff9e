// @vitest-environment jsdom
import { expect, test } from "vitest";
import { MemoryStorage } from "../test/fakes";
import { changeLanguage, changeTrayIcon } from "./appearance";
import { createPreferences, MENUBAR_KEY } from "./preferences";

function fakeApi(fail: Partial<Record<"flush" | "language" | "tray", string>> = {}) {
  const calls: string[] = [];
  return {
    calls,
    flushDrafts: async () => {
      calls.push("flush");
      if (fail.flush) throw fail.flush;
    },
    setAppLanguage: async (language: "zh-CN" | "en") => {
      calls.push(`set_app_language ${language}`);
      if (fail.language) throw fail.language;
      return null;
    },
    setTrayIconEnabled: async (enabled: boolean) => {
      calls.push(`tray ${enabled}`);
      if (fail.tray) throw fail.tray;
      return null;
    },
  };
}

test("a draft that cannot be saved changes no language", async () => {
  const api = fakeApi({ flush: "CONFLICT" });
  const stored: string[] = [];
  await expect(changeLanguage(api, "en", (l) => void stored.push(l))).rejects.toBe("CONFLICT");
  expect(api.calls).toEqual(["flush"]);
  expect(stored).toEqual([]);
});

test("a language the page cannot store is taken back from the back end", async () => {
  const api = fakeApi();
  const refuse = () => {
    throw new Error("Local storage is not available");
  };
  await expect(changeLanguage(api, "en", refuse)).rejects.toThrow("Local storage is not available");
  expect(api.calls).toEqual(["flush", "set_app_language en", "set_app_language zh-CN"]);
});

test("a back-end failure is taken back there too, since it may come after the save; the page keeps its language", async () => {
  // The undo fails the same way here: the first failure is the one shown.
  const api = fakeApi({ language: "无法加载托盘图标：x" });
  const stored: string[] = [];
  await expect(changeLanguage(api, "en", (l) => void stored.push(l))).rejects.toBe("无法加载托盘图标：x");
  expect(api.calls).toEqual(["flush", "set_app_language en", "set_app_language zh-CN"]);
  expect(stored).toEqual([]);
});

test("the tray mirror changes only when the back end agreed", async () => {
  const storage = new MemoryStorage();
  const prefs = createPreferences(storage);
  await expect(changeTrayIcon(fakeApi({ tray: "无法创建托盘：x" }), prefs, false)).rejects.toBe("无法创建托盘：x");
  expect(storage.getItem(MENUBAR_KEY)).toBeNull();
  await changeTrayIcon(fakeApi(), prefs, false);
  expect(prefs.getMenuBarIconEnabled()).toBe(false);
});
