import { afterEach, describe, expect, it } from "vitest";
import { applyLanguage, currentLanguage, onStorageEvent, readStoredLanguage, storeLanguage, subscribeLanguage, LANGUAGE_KEY } from "./language";
import { translationRows } from "./table";
import { editorPhrases, translate, translateError } from "./translate";

afterEach(() => applyLanguage("zh-CN"));

describe("the table", () => {
  it("has unique keys, each with an English form", () => {
    const keys = translationRows.map(([k]) => k);
    expect(new Set(keys).size).toBe(keys.length);
    for (const [zh, en] of translationRows) {
      expect(en, zh).not.toBe("");
      expect(en, zh).not.toMatch(/[\u4e00-\u9fff]/);
    }
  });
  it("keeps the placeholders of every row", () => {
    for (const [zh, en] of translationRows) {
      const holes = (s: string) => [...s.matchAll(/\{\d+\}/g)].map((m) => m[0]).sort();
      expect(holes(en), zh).toEqual(holes(zh));
    }
  });
  it("holds the new-table template", () => {
    applyLanguage("en");
    expect(translate("| 列1 | 列2 |\n| --- | --- |\n|  |  |")).toBe("| Column 1 | Column 2 |\n| --- | --- |\n|  |  |");
  });
});

describe("translate", () => {
  it.each([
    ["zh-CN", "{0} 篇笔记", [3], "3 篇笔记"],
    ["zh-CN", "{0} 篇笔记", [1], "1 篇笔记"],
    ["zh-CN", "{0} 篇笔记", [], " 篇笔记"],
    ["zh-CN", "没有这一行", [], "没有这一行"],
    ["en", "{0} 篇笔记", [3], "3 notes"],
    ["en", "{0} 篇笔记", [1], "1 note"],
    ["en", "{0} 篇笔记", ["1"], "1 note"],
    ["en", "{0} 篇笔记", ["500+"], "500+ notes"],
    ["en", "已导入 {0} 篇笔记到「{1}」", [1, "Work"], "Imported 1 note into “Work”"],
    ["en", "已导入 {0} 篇笔记到「{1}」", [4, "Work"], "Imported 4 notes into “Work”"],
    ["en", "已完成，{0} 篇笔记 · {1}", [1, "x"], "Done, 1 note · x"],
    ["en", "第 {0} 行", [12], "Line 12"],
    ["en", "未命名笔记", [], "Untitled note"],
    ["en", "没有这一行 {0}", ["x"], "没有这一行 x"],
    ["en", "{0} 冲突副本", [], " conflict copy"],
  ])("%s: %j %j → %j", (language, text, args, expected) => {
    applyLanguage(language as "zh-CN" | "en");
    expect(translate(text, ...args)).toBe(expected);
  });
});

describe("translateError", () => {
  const conflict = "CONFLICT: 笔记已被其他窗口或软件修改，原文件未覆盖";
  it.each([
    [conflict, "CONFLICT: Another window or app modified this note. The original file was not overwritten."],
    ["Error: 笔记不存在", "Error: The note does not exist."],
    ["Error: Error: 名称不能为空", "Error: Error: The name cannot be empty."],
    ["无法读取笔记：笔记不存在或已移到回收站", "Cannot read the note: The note does not exist or has been moved to Trash."],
    ["目标已存在：Work/名称不能为空", "The destination already exists: Work/名称不能为空"],
    ["图片不存在：/tmp/猫.png", "The image does not exist: /tmp/猫.png"],
    ["图片下载失败: HTTP 404", "Image download failed: HTTP 404"],
    ["不是有效笔记包：Work/Plan", "Invalid note package: Work/Plan"],
    [
      "保存失败，已保留当前编辑：" + conflict,
      "Save failed. Your edits are preserved: CONFLICT: Another window or app modified this note. The original file was not overwritten.",
    ],
    ["尚未保存，窗口保持打开：无法读取笔记：笔记不存在", "Not saved; the window will stay open: Cannot read the note: The note does not exist."],
    ["草稿恢复缓存写入失败：QuotaExceededError", "Cannot cache the draft for recovery: QuotaExceededError"],
    ["插入图片失败：图片不能超过 20MB", "Failed to insert image: Images cannot exceed 20 MB."],
    ["无法读取笔记：", "Cannot read the note: "],
    ["Unsupported language", "Unsupported language"],
    ["No such file or directory (os error 2)", "No such file or directory (os error 2)"],
    // a system failure in words, the system's own text kept in brackets, inside the message that carries it
    [
      "名称过长：此处的文件系统允许名称最长 252 字节，UTF-8 中每个汉字占 3 字节（File name too long (os error 36)）",
      "The name is too long: the file system here allows names of at most 252 bytes, and each Chinese character takes 3 bytes in UTF-8 (File name too long (os error 36))",
    ],
    ["没有权限访问此位置（Permission denied (os error 13)）", "No permission to access this location (Permission denied (os error 13))"],
    [
      "保存失败，已保留当前编辑：磁盘空间不足（No space left on device (os error 28)）",
      "Save failed. Your edits are preserved: Not enough disk space (No space left on device (os error 28))",
    ],
    ["Invalid argument (os error 22)", "Invalid argument (os error 22)"],
    ["missing field `path` at line 1 column 2", "missing field `path` at line 1 column 2"],
    ["存储锁异常，请重新打开应用", "Storage lock error. Please reopen the app."],
    // the shell's and the back end's own failure texts inside the messages that carry them
    ["无法打开链接：系统未能打开此链接", "Cannot open the link: The system could not open this link."],
    ["无法创建托盘：桌面没有系统托盘", "Cannot create the tray: The desktop has no system tray."],
    ["无法加载托盘图标：内置的托盘图标无法解码", "Cannot load the tray icon: The built-in tray icon cannot be decoded."],
    ["图片下载失败: 服务器返回 HTTP 404", "Image download failed: The server answered HTTP 404."],
    ["插入图片失败：图片下载失败: 无法连接服务器", "Failed to insert image: Image download failed: Cannot connect to the server."],
    ["图片下载失败: 无法加载 HTTP 客户端（libcurl.so.4）", "Image download failed: Cannot load the HTTP client (libcurl.so.4)."],
    ["下载超时", "The download timed out."],
    ["本地存储不可用", "Local storage is not available."],
    ["无法读取笔记：文件不是有效的 UTF-8 文本", "Cannot read the note: The file is not valid UTF-8 text."],
  ])("%j → %j", (message, expected) => {
    applyLanguage("en");
    expect(translateError(message)).toBe(expected);
    expect(translateError(new Error(message))).toBe(expected);
  });

  it("leaves every message alone in Chinese mode", () => {
    expect(translateError(new Error(conflict))).toBe(conflict);
    expect(translateError("Error: 笔记不存在")).toBe("Error: 笔记不存在");
  });

  it("reads the message of an error-like object and the text of anything else", () => {
    applyLanguage("en");
    expect(translateError({ message: "笔记本不存在" })).toBe("The notebook does not exist.");
    expect(translateError(42)).toBe("42");
  });

  it("ignores the singular forms", () => {
    applyLanguage("en");
    expect(translateError("1 篇笔记")).toBe("1 notes");
  });
});

describe("the language store", () => {
  it("gives English only for an exact stored en", () => {
    const cases: [string | null, string][] = [
      ["en", "en"],
      ["EN", "zh-CN"],
      ["en-US", "zh-CN"],
      ["zh-CN", "zh-CN"],
      [null, "zh-CN"],
    ];
    const store = new Map<string, string>();
    const fake = { getItem: (k: string) => store.get(k) ?? null } as Storage;
    const original = Object.getOwnPropertyDescriptor(globalThis, "localStorage");
    Object.defineProperty(globalThis, "localStorage", { value: fake, configurable: true });
    try {
      for (const [stored, expected] of cases) {
        if (stored === null) store.delete(LANGUAGE_KEY);
        else store.set(LANGUAGE_KEY, stored);
        expect(readStoredLanguage(), String(stored)).toBe(expected);
      }
    } finally {
      if (original) Object.defineProperty(globalThis, "localStorage", original);
      else delete (globalThis as { localStorage?: Storage }).localStorage;
    }
  });

  it("gives Chinese when the storage throws", () => {
    Object.defineProperty(globalThis, "localStorage", {
      get() {
        throw new Error("denied");
      },
      configurable: true,
    });
    try {
      expect(readStoredLanguage()).toBe("zh-CN");
    } finally {
      delete (globalThis as { localStorage?: Storage }).localStorage;
    }
  });

  it("stores, applies and tells every listener; a failed write changes nothing", () => {
    const store = new Map<string, string>();
    let fail = false;
    const fake = {
      getItem: (k: string) => store.get(k) ?? null,
      setItem: (k: string, v: string) => {
        if (fail) throw new Error("QuotaExceededError");
        store.set(k, v);
      },
    } as Storage;
    Object.defineProperty(globalThis, "localStorage", { value: fake, configurable: true });
    const heard: string[] = [];
    const stop = subscribeLanguage((l) => heard.push(l));
    try {
      storeLanguage("en");
      expect(currentLanguage()).toBe("en");
      expect(store.get(LANGUAGE_KEY)).toBe("en");
      fail = true;
      expect(() => storeLanguage("zh-CN")).toThrow("QuotaExceededError");
      expect(currentLanguage()).toBe("en");
      expect(heard).toEqual(["en"]);

      // Another window: a change of the key, an unrelated key, a cleared storage.
      store.set(LANGUAGE_KEY, "zh-CN");
      onStorageEvent({ key: "quorinnote-editor.noteSort" });
      expect(currentLanguage()).toBe("en");
      onStorageEvent({ key: LANGUAGE_KEY });
      expect(currentLanguage()).toBe("zh-CN");
      store.set(LANGUAGE_KEY, "en");
      onStorageEvent({ key: null });
      expect(currentLanguage()).toBe("en");
    } finally {
      stop();
      delete (globalThis as { localStorage?: Storage }).localStorage;
    }
  });

  it("hands the editor Chinese phrases in Chinese mode only", () => {
    expect(editorPhrases()["replaced $ matches"]).toBe("已替换 $ 处匹配");
    expect(Object.keys(editorPhrases())).toHaveLength(19);
    applyLanguage("en");
    expect(editorPhrases()).toEqual({});
  });
});
