// Loads the map renderer on first use, in its own chunk: the build made for a
// strict content security policy, with its worker served by the console at
// WORKER_PATH (the build copies it there) and its style sheet.
import type * as MapLibre from "maplibre-gl";
import { config } from "../../platform";
import type { ResolvedTheme } from "../../shared";

export type MapLibreModule = typeof MapLibre;

export const WORKER_PATH = "/maplibre/maplibre-gl-worker.mjs";

let loading: Promise<MapLibreModule> | null = null;

export function loadMapLibre(): Promise<MapLibreModule> {
  loading ??= import("./mapLibreModule")
    .then(({ maplibre }) => {
      maplibre.setWorkerUrl(new URL(WORKER_PATH, window.location.href).href);
      return maplibre;
    })
    .catch((error: unknown) => {
      loading = null; // a failed fetch may succeed when a map is shown again
      throw error;
    });
  return loading;
}

/** The configured base-map style for the theme. */
export function styleUrl(theme: ResolvedTheme): string {
  const base = config.mapStyleBaseUrl.replace(/\/+$/, "");
  return `${base}/styles/${theme === "dark" ? "dark" : "positron"}`;
}

/** How long a map may take to finish loading before it is given up. */
export const MAP_LOAD_TIMEOUT_MS = 12_000;
