import { useCallback, useState } from "react";

export const CHART_VIEW_PREFIX = "tv.chartview.";

/** The stored view of a panel, if it is still one of the panel's views. */
export function readChartView<V extends string>(panel: string, views: readonly V[]): V | null {
  try {
    const stored = window.localStorage.getItem(CHART_VIEW_PREFIX + panel);
    return views.find((view) => view === stored) ?? null;
  } catch {
    return null;
  }
}

export function storeChartView(panel: string, view: string): void {
  try {
    window.localStorage.setItem(CHART_VIEW_PREFIX + panel, view);
  } catch {
    // Not remembered; the choice still applies while the panel is open.
  }
}

/**
 * A panel's chosen view, restored from local storage when the panel opens (or
 * its key changes, e.g. another campaign) and saved on every change.
 */
export function useChartView<V extends string>(
  panel: string,
  views: readonly V[],
  fallback: V,
): [V, (view: V) => void] {
  const restore = () => ({ panel, view: readChartView(panel, views) ?? fallback });
  const [state, setState] = useState(restore);
  let current = state;
  if (state.panel !== panel) {
    current = restore();
    setState(current);
  }

  const setView = useCallback(
    (view: V) => {
      storeChartView(panel, view);
      setState({ panel, view });
    },
    [panel],
  );
  return [current.view, setView];
}
