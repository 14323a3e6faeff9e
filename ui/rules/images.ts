// Which files count as images, and the limits the page applies to files it reads itself.
import { translate } from "../i18n";

export const ImageRules = {
  extensions: ["png", "jpg", "jpeg", "gif", "webp", "bmp", "svg"],
  mimeTypes: ["image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp", "image/x-bmp", "image/x-ms-bmp", "image/svg+xml"],
  maxBytes: 20 * 1024 * 1024,
  noImageMessage: "请选择 PNG、JPG/JPEG、GIF、WebP、BMP 或 SVG 图片",
} as const;

/** The accept list of a file input: every extension with its dot, then every MIME type. */
export const imageAcceptList = [...ImageRules.extensions.map((e) => "." + e), ...ImageRules.mimeTypes].join(",");

/** The extension of the last path segment (either separator) and, when known, the MIME type. */
export function isSupportedImageFile(nameOrPath: string, mimeType?: string | null): boolean {
  const segment = nameOrPath.slice(Math.max(nameOrPath.lastIndexOf("/"), nameOrPath.lastIndexOf("\\")) + 1);
  const dot = segment.lastIndexOf(".");
  if (dot < 0) return false;
  const ext = segment.slice(dot + 1).toLowerCase();
  if (!(ImageRules.extensions as readonly string[]).includes(ext)) return false;
  if (!mimeType || mimeType === "application/octet-stream") return true;
  return (ImageRules.mimeTypes as readonly string[]).includes(mimeType.toLowerCase());
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: { name: string; extensions: string[] }[];
}

/** The shell's native open dialog, as the host hands it over. */
export type OpenDialog = (options: OpenDialogOptions) => Promise<string | string[] | null>;

/** One image file through the native open dialog: its path, or null when cancelled.
 *  Rejects with the (untranslated) no-image message; callers show it through translateError. */
export async function pickImageFile(open: OpenDialog): Promise<string | null> {
  const picked = await open({
    title: translate("选择图片"),
    multiple: false,
    directory: false,
    filters: [{ name: translate("图片"), extensions: [...ImageRules.extensions] }],
  });
  if (picked === null || picked === undefined) return null;
  if (typeof picked !== "string" || !isSupportedImageFile(picked)) throw new Error(ImageRules.noImageMessage);
  return picked;
}
