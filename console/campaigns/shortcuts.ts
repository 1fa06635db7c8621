// Keyboard navigation: "g" then a section's letter within 1200 ms, and
// Command/Control+B for the sidebar.
import type { NavItem } from "./navigation";

export const SEQUENCE_WINDOW_MS = 1200;

export interface ShortcutActions {
  /** The shown sections (only these can be reached). */
  sections: () => readonly NavItem[];
  open: (segment: string) => void;
  toggleSidebar: () => void;
  now?: () => number;
}

function typedIntoField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT";
}

/** A keydown listener for the window. */
export function createShortcutListener(actions: ShortcutActions): (event: KeyboardEvent) => void {
  const now = actions.now ?? (() => Date.now());
  let pendingSince: number | null = null;
  return (event) => {
    if (typedIntoField(event.target)) return;
    const key = event.key.toLowerCase();
    if ((event.metaKey || event.ctrlKey) && !event.altKey && key === "b") {
      event.preventDefault();
      pendingSince = null;
      actions.toggleSidebar();
      return;
    }
    if (event.metaKey || event.ctrlKey || event.altKey) return;
    if (["shift", "capslock"].includes(key)) return;
    if (pendingSince !== null) {
      const within = now() - pendingSince <= SEQUENCE_WINDOW_MS;
      // The key after "g" always ends the sequence, matched or not.
      pendingSince = null;
      if (!within) {
        if (key === "g") pendingSince = now();
        return;
      }
      const target = actions.sections().find((item) => item.shortcut === key);
      if (target) {
        event.preventDefault();
        actions.open(target.segment);
      }
      return;
    }
    if (key === "g") pendingSince = now();
  };
}
