// An uploaded logo becomes a PNG of at most 256 px on its longer side.
import { isSupportedImageFile } from "../../rules/images";
import { LOGO_SIDE, MAX_LOGO_FILE_BYTES } from "../../app/brand";
import { pngWithin } from "../../app/imageFit";

/** The logo's PNG data URL; throws on any file that is not a readable image under 5 MB. */
export async function logoDataUrl(file: File): Promise<string> {
  if (!isSupportedImageFile(file.name, file.type) || file.size > MAX_LOGO_FILE_BYTES) throw new Error("unsupported file");
  return pngWithin(file, LOGO_SIDE);
}
