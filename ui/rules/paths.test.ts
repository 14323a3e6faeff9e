import { describe, expect, it } from "vitest";
import { fileUrlToPath, resolveNoteFilePath } from "./paths";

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
