// The export filter and the query it travels as.
import type { QueryValue } from "../../api";

export type ExportLevel = "county" | "constituency" | "ward" | "station";
export const EXPORT_LEVELS: readonly ExportLevel[] = ["county", "constituency", "ward", "station"];

export interface ExportFilter {
  level: ExportLevel;
  areaIds: readonly number[];
  since?: string;
  until?: string;
  candidates: readonly string[];
  raceId?: string;
}

export const DEFAULT_EXPORT_FILTER: ExportFilter = { level: "county", areaIds: [], candidates: [] };

/** Parameters in their fixed order: level, area_id, since, until, candidates, race. */
export function exportQueryParams(filter: ExportFilter): [string, QueryValue][] {
  return [
    ["level", filter.level],
    ["area_id", filter.areaIds.join(",")],
    ["since", filter.since],
    ["until", filter.until],
    ["candidates", filter.candidates.join(",")],
    ["race", filter.raceId],
  ];
}
