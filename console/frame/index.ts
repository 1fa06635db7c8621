// What the screens may use from the frame.
export { ThemeMenu } from "./ThemeMenu";
export { useTheme } from "./ThemeProvider";
export type { ThemeValue } from "./ThemeProvider";
export type { ResolvedTheme, ThemeChoice } from "./theme";
