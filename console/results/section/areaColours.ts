// The green area colour scale (OKLCH, hue 145) of heatmaps, tilegrams and
// coverage maps, in the light and dark theme.
import type { ResolvedTheme } from "../../shared";

export interface AreaPalette {
  ramp: (t: number) => string;
  empty: string;
  silent: string;
  stroke: string;
  hatch: string;
  /** A county with no tally at all on the results heatmap. */
  missing: string;
}

const clamp01 = (t: number) => (Number.isFinite(t) ? Math.min(1, Math.max(0, t)) : 0);
const round = (value: number, places: number) => Number(value.toFixed(places));
const oklch = (lightness: number, chroma: number) =>
  `oklch(${round(lightness, 2)}% ${round(chroma, 4)} 145)`;

const LIGHT: AreaPalette = {
  ramp: (t) => oklch(88 - 42 * clamp01(t), 0.04 + 0.1 * clamp01(t)),
  empty: oklch(95, 0.01),
  silent: oklch(93, 0.02),
  stroke: oklch(45, 0.02),
  hatch: oklch(60, 0.03),
  missing: "oklch(96% 0.005 145)",
};

const DARK: AreaPalette = {
  ramp: (t) => oklch(32 + 30 * clamp01(t), 0.05 + 0.09 * clamp01(t)),
  empty: oklch(26, 0.01),
  silent: oklch(30, 0.02),
  stroke: oklch(62, 0.02),
  hatch: oklch(68, 0.04),
  missing: "oklch(24% 0.005 145)",
};

export function areaPalette(theme: ResolvedTheme): AreaPalette {
  return theme === "dark" ? DARK : LIGHT;
}
