// Pictures the user uploads (the workspace logo, notebook and note icons) are decoded in the page
// and stored as a small PNG, so the stored text stays small whatever file was chosen.

/** The size that fits within side × side keeping the proportions; never enlarged, at least 1 px. */
export function fitWithin(width: number, height: number, side: number): { width: number; height: number } {
  const s = Math.min(1, side / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * s)), height: Math.max(1, Math.round(height * s)) };
}

function decode(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error("undecodable image"));
    img.src = url;
  });
}

/**
 * The picture as a PNG data URL within side × side px; rejects when it cannot be decoded. A
 * drawing without its own size (an SVG with only a view box) is drawn at side × side.
 */
export async function pngWithin(file: Blob, side: number): Promise<string> {
  const url = URL.createObjectURL(file);
  try {
    const img = await decode(url);
    const w = img.naturalWidth || side;
    const h = img.naturalHeight || side;
    const size = fitWithin(w, h, side);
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
