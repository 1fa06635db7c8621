// The chart colours a candidate can be given. A candidate keeps the same
// colour in every chart; without one (automatic) the charts choose for it.

export type PaletteKey =
  "blue" | "orange" | "aqua" | "yellow" | "magenta" | "green" | "violet" | "red";

export interface PaletteColour {
  key: PaletteKey;
  label: string;
  light: string;
  dark: string;
}

/** The eight colours, in the order the colour picker shows them. */
export const CHART_PALETTE: readonly PaletteColour[] = [
  { key: "blue", label: "Blue", light: "#2a78d6", dark: "#3987e5" },
  { key: "orange", label: "Orange", light: "#eb6834", dark: "#d95926" },
  { key: "aqua", label: "Aqua", light: "#1baf7a", dark: "#199e70" },
  { key: "yellow", label: "Yellow", light: "#eda100", dark: "#c98500" },
  { key: "magenta", label: "Magenta", light: "#e87ba4", dark: "#d55181" },
  { key: "green", label: "Green", light: "#008300", dark: "#008300" },
  { key: "violet", label: "Violet", light: "#4a3aa7", dark: "#9085e9" },
  { key: "red", label: "Red", light: "#e34948", dark: "#e66767" },
];

/** What the wire carries for "Automatic". */
export const AUTOMATIC_COLOUR = "";

export function isPaletteKey(value: unknown): value is PaletteKey {
  return typeof value === "string" && CHART_PALETTE.some((colour) => colour.key === value);
}

/** The palette entry of a stored colour key; none for automatic, empty or unknown keys. */
export function paletteColour(key: string | null | undefined): PaletteColour | undefined {
  return CHART_PALETTE.find((colour) => colour.key === key);
}

/**
 * The CSS colour of a key for drawing, following the theme (the design
 * tokens carry the light and dark values); none for automatic.
 */
export function paletteCssColour(key: string | null | undefined): string | undefined {
  const colour = paletteColour(key);
  return colour ? `var(--candidate-${colour.key})` : undefined;
}

/** The concrete colour of a key in one theme; none for automatic. */
export function paletteHex(
  key: string | null | undefined,
  theme: "light" | "dark",
): string | undefined {
  const colour = paletteColour(key);
  return colour ? colour[theme] : undefined;
}
