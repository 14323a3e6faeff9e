// An uploaded logo becomes a PNG of at most 256 px on its longer side.
import { isSupportedImageFile } from "../../editor/parse";
import { MAX_LOGO_FILE_BYTES, logoSize } from "../../app/brand";

function decode(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error("undecodable image"));
    img.src = url;
  });
}

/** The logo's PNG data URL; throws on any file that is not a readable image under 5 MB. */
export async function logoDataUrl(file: File): Promise<string> {
  if (!isSupportedImageFile(file.name, file.type) || file.size > MAX_LOGO_FILE_BYTES) throw new Error("unsupported file");
  const url = URL.createObjectURL(file);
  try {
    const img = await decode(url);
    if (!img.naturalWidth || !img.naturalHeight) throw new Error("image without size");
    const size = logoSize(img.naturalWidth, img.naturalHeight);
    const canvas = document.createElement("canvas");
    canvas.width = size.width;
    canvas.height = size.height;
    const context = canvas.getContext("2d");
    if (!context) throw new Error("no drawing context");
    context.drawImage(img, 0, 0, size.width, size.height);
    return canvas.toDataURL("image/png");
  } finally {
    URL.revokeObjectURL(url);
  }
}
