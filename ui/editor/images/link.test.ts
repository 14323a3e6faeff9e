import { describe, expect, it } from "vitest";
import { findImageLinks, formatImageDestination, resolveImageSource } from "./link";

describe("findImageLinks", () => {
  it.each<[string, string, [string, string][]]>([
    ["a plain link", "x ![a](assets/p.png) y", [["a", "assets/p.png"]]],
    [
      "two links on a line",
      "![a](1.png)![b](2.png)",
      [
        ["a", "1.png"],
        ["b", "2.png"],
      ],
    ],
    ["an empty destination", "![a]()", [["a", ""]]],
    ["a destination in angle brackets", "![a](<my pic (1).png>)", [["a", "<my pic (1).png>"]]],
    ["escaped parentheses", "![a](p\\(1\\).png)", [["a", "p\\(1\\).png"]]],
    ["an alt text with width and crop", "![图|320|crop=0,0,1,0.5](a.png)", [["图|320|crop=0,0,1,0.5", "a.png"]]],
    ["no image without its closing parenthesis", "![a](b.png", []],
    ["a link that is no image", "[a](b.png)", []],
  ])("%s", (_name, line, links) => {
    expect(findImageLinks(line).map((l) => [l.rawAlt, l.rawDest])).toEqual(links);
  });

  it("gives each link's range in the line", () => {
    const line = "ab ![x](y.png) cd";
    const [link] = findImageLinks(line);
    expect(line.slice(link.from, link.to)).toBe("![x](y.png)");
  });
});

describe("resolveImageSource", () => {
  const local = (p: string) => "local:" + p;
  it.each<[string, string, string | null, string | null, string | null]>([
    ["a relative file joins root, note and reference", "assets/a.png", "Work/Plan", "/data/Notebooks", "local:/data/Notebooks/Work/Plan/assets/a.png"],
    ["angle brackets resolve to the same file", "<assets/a.png>", "Work/Plan", "/data/Notebooks", "local:/data/Notebooks/Work/Plan/assets/a.png"],
    ["escaped parentheses resolve to the same file", "assets/p\\(1\\).png", "N", "/r", "local:/r/N/assets/p(1).png"],
    ["a Windows absolute path is not joined", "C:\\pics\\a.png", "N", "C:\\r", "local:C:\\pics\\a.png"],
    ["a file URL becomes its path", "file:///home/u/a.png", "N", "/r", "local:/home/u/a.png"],
    ["a note's relative file before the root is known loads nothing yet", "assets/a.png", "N", null, null],
    ["an absolute path loads before the root is known", "/home/u/a.png", "N", null, "local:/home/u/a.png"],
    ["a relative file without a note stays relative", "assets/a.png", null, "/r", "local:assets/a.png"],
    ["https loads directly", "https://x.org/a.png", "N", "/r", "https://x.org/a.png"],
    ["a scheme in capitals loads directly", "HTTP://x.org/a.png", "N", "/r", "HTTP://x.org/a.png"],
    ["a protocol-relative address loads directly", "//x.org/a.png", "N", "/r", "//x.org/a.png"],
    ["a data URL loads directly", " data:image/png;base64,AAAA ", "N", "/r", "data:image/png;base64,AAAA"],
    ["the shell's asset URL loads directly", "quorin://app/logo.png", "N", "/r", "quorin://app/logo.png"],
  ])("%s", (_name, dest, note, root, url) => {
    expect(resolveImageSource(dest, note, root, local)).toBe(url);
  });
});

describe("formatImageDestination", () => {
  it.each([
    ["assets/a.png", "assets/a.png"],
    ["  assets/a.png ", "assets/a.png"],
    ["assets/my pic.png", "<assets/my pic.png>"],
    ["assets/p(1).png", "<assets/p(1).png>"],
    ["a<b>.png", "<a%3Cb%3E.png>"],
  ])("%j is written %j", (source, dest) => {
    expect(formatImageDestination(source)).toBe(dest);
  });
});
