// Whether boundary polygons exist for a coverage level: the GeoJSON files on
// the console's own origin, each fetched once per run (success or failure kept).
import type { CoverageLevel } from "../sectionApi";

/** The boundary file of a level; wards need their constituency's code. */
export function boundaryPath(level: CoverageLevel, parent?: string): string | null {
  if (level === "county") return "/geo/counties.json";
  if (level === "constituency") return "/geo/constituencies.json";
  return parent ? `/geo/wards/${encodeURIComponent(parent)}.json` : null;
}

const outcomes = new Map<string, Promise<boolean>>();

async function usable(path: string): Promise<boolean> {
  try {
    const answer = await fetch(path);
    if (!answer.ok) return false;
    const body = (await answer.json()) as { features?: unknown };
    return Array.isArray(body.features) && body.features.length > 0;
  } catch {
    return false;
  }
}

/** True when the level's file loads, parses and has at least one feature. */
export function boundariesExist(level: CoverageLevel, parent?: string): Promise<boolean> {
  const path = boundaryPath(level, parent);
  if (!path) return Promise.resolve(false);
  let outcome = outcomes.get(path);
  if (!outcome) {
    outcome = usable(path);
    outcomes.set(path, outcome);
  }
  return outcome;
}

/** Forgets every outcome; for tests. */
export function forgetBoundaryChecks(): void {
  outcomes.clear();
}
