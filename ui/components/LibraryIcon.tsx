// A notebook's or note's icon: the user's image, or one of the built-in drawings.
import type { CSSProperties } from "react";
import { findBuiltinIcon, isIconImageSource } from "../icons";
import { translate } from "../i18n/translate";

interface LibraryIconProps {
  id: string | null | undefined;
  size?: number;
  className?: string;
  title?: string;
  style?: CSSProperties;
  fallback?: string;
}

export function LibraryIcon({ id, size = 16, className, title, style, fallback = "document" }: LibraryIconProps) {
  const box = { width: size, height: size, ...style };
  if (isIconImageSource(id)) {
    return (
      <img
        className={"jq-lib-icon jq-lib-icon--image" + (className ? " " + className : "")}
        src={id!}
        alt=""
        width={size}
        height={size}
        style={{ objectFit: "contain", ...box }}
        title={title}
        aria-hidden={title ? undefined : true}
        draggable={false}
      />
    );
  }
  const icon = findBuiltinIcon(id, fallback);
  return (
    <span
      className={"jq-lib-icon" + (className ? " " + className : "")}
      style={box}
      title={title ?? translate(icon.label)}
      aria-hidden={title ? undefined : true}
      // The drawings are the program's own constant markup, never user text.
      dangerouslySetInnerHTML={{ __html: icon.svg }}
    />
  );
}
