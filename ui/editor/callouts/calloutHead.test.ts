import { describe, expect, it } from "vitest";
import { parseCalloutHead, setCalloutIcon } from "./calloutHead";

describe("parseCalloutHead", () => {
  // Line text, then colour and icon, or null when the line is no head.
  const rows: [string, string, [string, string] | null][] = [
    ["the written form", "> [!note:#fff6d6:lightbulb] 在这里输入内容", ["#fff6d6", "lightbulb"]],
    ["the marker word in capitals, with defaults", "> [!NOTE] x", ["#fff6d6", "lightbulb"]],
    ["another word", "> [!tip:#ff0000:star] x", null],
    ["a longer word", "> [!notes] x", null],
    ["icon before colour", "> [!note:star:#abc] x", ["#abc", "star"]],
    ["two colours: the first counts", "> [!note:#112233:#445566:heart]", ["#112233", "heart"]],
    ["two icons: the first counts", "> [!note:heart:star]", ["#fff6d6", "heart"]],
    ["an alias", "> [!note:folder.fill]", ["#fff6d6", "folder"]],
    ["warn shows the flame", "> [!note:#fee:warn]", ["#fee", "flame"]],
    ["an unknown icon gives the light bulb", "> [!note:unicorn]", ["#fff6d6", "lightbulb"]],
    ["icon names in capitals and with spaces", "> [!note: Star ]", ["#fff6d6", "star"]],
    ["a colour of nine digits is no colour", "> [!note:#123456789:pin]", ["#fff6d6", "lightbulb"]],
    ["a colour as written", "> [!note:#AbCdEf80]", ["#AbCdEf80", "lightbulb"]],
    ["empty parts are left out", "> [!note::#abc::pin]", ["#abc", "pin"]],
    ["an empty part alone is no marker", "> [!note:] x", null],
    ["no space after >", ">[!note] x", ["#fff6d6", "lightbulb"]],
    ["two spaces after >", ">  [!note] x", null],
    ["leading white space", "   > [!note:pin]", ["#fff6d6", "pin"]],
    ["no quote", "[!note] x", null],
  ];
  it.each(rows)("%s", (_name, line, expected) => {
    const head = parseCalloutHead(line, 0);
    expect(head && [head.color, head.icon]).toEqual(expected);
  });

  it("gives the marker's range and where the body starts", () => {
    const line = "  > [!note:#abc:pin]   body";
    const head = parseCalloutHead(line, 100)!;
    expect(line.slice(head.markerFrom - 100, head.markerTo - 100)).toBe("  > [!note:#abc:pin]");
    expect(head.bodyFrom - 100).toBe(line.indexOf("body"));
    expect(head.hideTo).toBe(head.bodyFrom);
  });

  it("covers a title that is exactly the default title, and no other", () => {
    const rows: [string, number][] = [
      ["> [!note:pin] 提示", 16],
      ["> [!note:pin]  提示  ", 19],
      ["> [!note:pin] 提示一下", 14],
      ["> [!note:pin] 注意", 14],
    ];
    for (const [line, hideTo] of rows) expect(parseCalloutHead(line, 0)!.hideTo, line).toBe(hideTo);
  });
});

describe("setCalloutIcon", () => {
  const rows: [string, string, string][] = [
    ["> [!note:#abc:idea] text", "star", "> [!note:#abc:star] text"],
    ["> [!note:#xyz:idea] text", "star", "> [!note:#fff6d6:star] text"],
    ["> [!NOTE]", "pin", "> [!note:#fff6d6:pin]"],
    ["> [!note:heart:#123456]", "warn", "> [!note:#123456:flame]"],
    ["> [!note:a] and [!note:b]", "star", "> [!note:#fff6d6:star] and [!note:b]"],
    ["> no marker", "star", "> no marker"],
  ];
  it.each(rows)("%s with %s gives %s", (text, icon, expected) => {
    expect(setCalloutIcon(text, icon)).toBe(expected);
  });
});
