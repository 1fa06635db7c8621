import { observeElementRect } from "@tanstack/react-virtual";
import type { Virtualizer } from "@tanstack/react-virtual";

// Until a scroller has been laid out it reports no size; draw a screenful meanwhile.
const UNMEASURED_RECT = { width: 1024, height: 640 };

/** The virtualiser's size observer, with a screenful assumed before layout. */
export function observeScrollerRect<T extends Element>(
  instance: Virtualizer<T, Element>,
  notify: (rect: { width: number; height: number }) => void,
) {
  return observeElementRect(instance, (rect) => notify(rect.height > 0 ? rect : UNMEASURED_RECT));
}
