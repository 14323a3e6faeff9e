// An image with the width and crop of its alternative text. Without a width the frame takes
// the image's natural width once it has loaded.
import { useRef } from "react";
import { applyImageCrop, parseImageAlt, resolveImageSource } from "../editor/parse";
import { usePrintEnv } from "./env";

interface Props {
  alt: string;
  destination: string;
  notePath: string | null;
  libraryRootPath: string | null;
}

export function PrintImage({ alt, destination, notePath, libraryRootPath }: Props) {
  const env = usePrintEnv();
  const frame = useRef<HTMLSpanElement>(null);
  const meta = parseImageAlt(alt);
  const src = resolveImageSource(destination, notePath, libraryRootPath, env.localFileUrl);
  const onLoad = (e: React.SyntheticEvent<HTMLImageElement>) => {
    const img = e.currentTarget;
    const f = frame.current;
    if (!f) return;
    if (meta.width === null) f.style.width = `${img.naturalWidth}px`;
    applyImageCrop(f, img, meta.crop);
  };
  return (
    <span
      ref={frame}
      className="jq-image-frame jq-md-image-frame"
      data-auto-width={meta.width === null ? "" : undefined}
      style={meta.width === null ? undefined : { width: `${meta.width}px` }}
    >
      <img className="jq-md-image" src={src ?? undefined} alt={meta.label} loading={env.imageLoading ?? "lazy"} onLoad={onLoad} />
    </span>
  );
}
