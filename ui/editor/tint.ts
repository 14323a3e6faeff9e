// Tints of the theme's colours. The program's web view (Chromium 102) has no color-mix(), so a tint
// is the colour's channels, which the app's theme sets for light and dark, at an alpha.
const channels = {
  text: "var(--jq-text-rgb, 29, 29, 31)",
  secondary: "var(--jq-text-secondary-rgb, 110, 110, 115)",
  accent: "var(--jq-accent-rgb, 51, 117, 250)",
  surface: "var(--jq-surface-rgb, 255, 255, 255)",
};

type ThemeColour = keyof typeof channels;

export const tint = (colour: ThemeColour, alpha: number): string => `rgba(${channels[colour]}, ${alpha})`;

/** A background of `colour` at `alpha` laid over the opaque surface. */
export const overSurface = (colour: ThemeColour | "white", alpha: number): string => {
  const layer = colour === "white" ? `rgba(255, 255, 255, ${alpha})` : tint(colour, alpha);
  return `linear-gradient(${layer}, ${layer}), var(--jq-surface, #fff)`;
};
