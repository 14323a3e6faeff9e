// Lucide icons for the image widget and dialogs, which are plain DOM.
import { createElement, type IconNode } from "lucide";

export function lucideIcon(icon: IconNode, size: number): SVGElement {
  const svg = createElement(icon, { width: size, height: size, "aria-hidden": "true" });
  return svg;
}

/** A 28 px icon button whose label is its tooltip and accessible name. */
export function iconButton(icon: IconNode, label: string, className = "jq-media-icon"): HTMLButtonElement {
  const button = document.createElement("button");
  button.type = "button";
  button.className = className;
  button.title = label;
  button.setAttribute("aria-label", label);
  button.appendChild(lucideIcon(icon, 16));
  return button;
}
