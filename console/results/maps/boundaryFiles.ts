// The area boundary files on the console's own origin (GeoJSON feature
// collections whose features carry `code` and `name`), each fetched once per
// run; the outcome, success or failure, is kept.
import type { FeatureCollection } from "geojson";

export type BoundaryLevel = "county" | "constituency" | "ward";

/** The file of a level; wards need their constituency's code (none without). */
export function boundaryPath(level: BoundaryLevel, parent?: string): string | null {
  if (level === "county") return "/geo/counties.json";
  if (level === "constituency") return "/geo/constituencies.json";
  return parent ? `/geo/wards/${encodeURIComponent(parent)}.json` : null;
}

const outcomes = new Map<string, Promise<FeatureCollection | null>>();

async function fetchCollection(path: string): Promise<FeatureCollection | null> {
  try {
    const answer = await fetch(path);
    if (!answer.ok) return null;
    const body = (await answer.json()) as Partial<FeatureCollection>;
    return Array.isArray(body.features) && body.features.length > 0
      ? (body as FeatureCollection)
      : null;
  } catch {
    return null;
  }
}

/** The level's boundaries, or null when its file is missing, unreadable or empty. */
export function loadBoundaries(
  level: BoundaryLevel,
  parent?: string,
): Promise<FeatureCollection | null> {
  const path = boundaryPath(level, parent);
  if (!path) return Promise.resolve(null);
  let outcome = outcomes.get(path);
  if (!outcome) {
    outcome = fetchCollection(path);
    outcomes.set(path, outcome);
  }
  return outcome;
}

/** Whether a map can be drawn for the level. */
export async function boundariesExist(level: BoundaryLevel, parent?: string): Promise<boolean> {
  return (await loadBoundaries(level, parent)) !== null;
}

/** Forgets every outcome; for tests. */
export function forgetBoundariesForTests(): void {
  outcomes.clear();
}

/** [west, south, east, north] over every coordinate of every feature. */
export function collectionBounds(
  collection: FeatureCollection,
): [number, number, number, number] | null {
  let bounds: [number, number, number, number] | null = null;
  const visit = (value: unknown) => {
    if (!Array.isArray(value)) return;
    if (typeof value[0] === "number" && typeof value[1] === "number") {
      const [x, y] = value as [number, number];
      bounds = bounds
        ? [
            Math.min(bounds[0], x),
            Math.min(bounds[1], y),
            Math.max(bounds[2], x),
            Math.max(bounds[3], y),
          ]
        : [x, y, x, y];
      return;
    }
    for (const item of value) visit(item);
  };
  for (const feature of collection.features) {
    const geometry = feature.geometry;
    if (geometry && "coordinates" in geometry) visit(geometry.coordinates);
  }
  return bounds;
}
