import { useSyncExternalStore } from "react";

// The width from which the agent picker sits beside the table as a column.
export const WIDE_PICKER_QUERY = "(min-width: 1280px)";

function mediaList(query: string): MediaQueryList | null {
  return typeof window.matchMedia === "function" ? window.matchMedia(query) : null;
}

/** Whether the window matches the media query now; follows changes. */
export function useMediaQuery(query: string): boolean {
  return useSyncExternalStore(
    (notify) => {
      const list = mediaList(query);
      list?.addEventListener("change", notify);
      return () => list?.removeEventListener("change", notify);
    },
    () => mediaList(query)?.matches ?? true,
  );
}
