import { Toaster as SonnerToaster } from "sonner";
import { memo } from "react";
import type { CSSProperties } from "react";

// Toast colours come from the design tokens, so both themes match the surface.
const tokenColours = {
  "--normal-bg": "var(--popover)",
  "--normal-border": "var(--border)",
  "--normal-text": "var(--popover-foreground)",
  "--success-bg": "var(--success-soft)",
  "--success-border": "color-mix(in srgb, var(--success) 35%, transparent)",
  "--success-text": "var(--success-soft-foreground)",
  "--info-bg": "var(--info-soft)",
  "--info-border": "color-mix(in srgb, var(--info) 35%, transparent)",
  "--info-text": "var(--info-soft-foreground)",
  "--warning-bg": "var(--warning-soft)",
  "--warning-border": "color-mix(in srgb, var(--warning) 35%, transparent)",
  "--warning-text": "var(--warning-soft-foreground)",
  "--error-bg": "color-mix(in srgb, var(--destructive) 12%, var(--background))",
  "--error-border": "color-mix(in srgb, var(--destructive) 40%, transparent)",
  "--error-text": "var(--destructive)",
  "--border-radius": "var(--radius-md)",
} as CSSProperties;

/**
 * The notification area of a campaign; `theme` is the frame's resolved theme.
 * Memoised: the campaign shell redraws on every live snapshot.
 */
export const Toaster = memo(function Toaster({ theme }: { theme: "light" | "dark" }) {
  return (
    <SonnerToaster
      theme={theme}
      richColors
      closeButton
      position="bottom-right"
      // Clear of the console's fixed "Sign out" button in the bottom-right corner.
      offset={{ bottom: 52, right: 16 }}
      style={tokenColours}
      toastOptions={{ className: "font-sans" }}
    />
  );
});
