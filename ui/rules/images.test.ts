import { describe, expect, it } from "vitest";
import { imageAcceptList, isSupportedImageFile, pickImageFile, type OpenDialogOptions } from "./images";

describe("isSupportedImageFile", () => {
  it.each<[string, string | undefined, boolean]>([
    ["photo.PNG", undefined, true],
    ["C:\\Users\\u\\pics.d\\a.jpeg", undefined, true],
    ["/home/u/pics.png/readme", undefined, false],
    ["a.svg", "image/svg+xml", true],
    ["a.png", "IMAGE/PNG", true],
    ["a.png", "application/octet-stream", true],
    ["a.png", "text/plain", false],
    ["a.bmp", "image/x-ms-bmp", true],
    ["a.tiff", "image/tiff", false],
    ["png", undefined, false],
  ])("%j with %j is %j", (name, mime, ok) => {
    expect(isSupportedImageFile(name, mime)).toBe(ok);
  });

  it("the accept list names the extensions with their dots, then the MIME types", () => {
    expect(imageAcceptList.startsWith(".png,.jpg,.jpeg,.gif,.webp,.bmp,.svg,image/png,")).toBe(true);
    expect(imageAcceptList.endsWith(",image/svg+xml")).toBe(true);
  });
});

describe("pickImageFile", () => {
  it("asks for one image file and gives its path, or null on cancel", async () => {
    const asked: OpenDialogOptions[] = [];
    const open = (answer: string | string[] | null) => async (o: OpenDialogOptions) => (asked.push(o), answer);
    expect(await pickImageFile(open("/home/u/a.png"))).toBe("/home/u/a.png");
    expect(asked[0]).toEqual({
      title: "选择图片",
      multiple: false,
      directory: false,
      filters: [{ name: "图片", extensions: ["png", "jpg", "jpeg", "gif", "webp", "bmp", "svg"] }],
    });
    expect(await pickImageFile(open(null))).toBeNull();
  });

  it.each([["/home/u/a.txt"], [["/a.png", "/b.png"]]])("rejects %j with the no-image message", async (answer) => {
    await expect(pickImageFile(async () => answer)).rejects.toThrow("请选择 PNG、JPG/JPEG、GIF、WebP、BMP 或 SVG 图片");
  });
});
