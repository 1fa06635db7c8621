// Drill paths: the part of a Results address after "drilldown/", a strict
// list of level/id pairs from county down to a single polling station.

export type DrillLevel = "county" | "constituency" | "ward" | "station";
export type ViewLevel = "national" | DrillLevel;

/** Levels in the only order a path may hold them. */
export const DRILL_LEVELS: readonly DrillLevel[] = ["county", "constituency", "ward", "station"];

export interface DrillPair {
  level: DrillLevel;
  id: number;
}

/** The id of one pair: leading base-10 digits, above 0 ("47a" reads 47); else null. */
function pairId(text: string): number | null {
  if (!/^\d/.test(text)) return null;
  const id = Number.parseInt(text, 10);
  return Number.isSafeInteger(id) && id > 0 ? id : null;
}

/**
 * The pairs of a path such as "county/47/constituency/290". Anything that is
 * not a strict descent from county (odd length, unknown or skipped level, an
 * id that is not a positive integer) counts as the empty, national path.
 */
export function parseDrillPath(path: string | undefined): DrillPair[] {
  const parts = (path ?? "").split("/").filter((part) => part !== "");
  if (parts.length % 2 !== 0 || parts.length / 2 > DRILL_LEVELS.length) return [];
  const pairs: DrillPair[] = [];
  for (let index = 0; index < parts.length; index += 2) {
    const level = DRILL_LEVELS[index / 2];
    const id = pairId(parts[index + 1]);
    if (parts[index] !== level || id === null) return [];
    pairs.push({ level, id });
  }
  return pairs;
}

export function currentLevel(pairs: readonly DrillPair[]): ViewLevel {
  return pairs.length === 0 ? "national" : pairs[pairs.length - 1].level;
}

export function currentArea(pairs: readonly DrillPair[]): number {
  return pairs.length === 0 ? 0 : pairs[pairs.length - 1].id;
}

/** The in-page address of a path in a campaign's Results section. */
export function drillRoute(campaignId: string, pairs: readonly DrillPair[]): string {
  const tail = pairs.map((pair) => `/${pair.level}/${pair.id}`).join("");
  return `/campaigns/${encodeURIComponent(campaignId)}/drilldown${tail}`;
}

/** The level one down from `level`; a station has none. */
export function childLevel(level: ViewLevel): DrillLevel | null {
  if (level === "national") return "county";
  return DRILL_LEVELS[DRILL_LEVELS.indexOf(level) + 1] ?? null;
}

/** "county" → "County", as failed name lookups show it. */
export function levelTitle(level: string): string {
  return level.charAt(0).toUpperCase() + level.slice(1);
}
