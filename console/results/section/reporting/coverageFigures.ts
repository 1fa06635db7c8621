// Figures of the coverage tiles and the values each area shows on a map.
import type { Coverage, CoverageArea, CoverageLevel } from "../sectionApi";

export const LEVEL_UNITS: Record<CoverageLevel, string> = {
  county: "counties",
  constituency: "constituencies",
  ward: "wards",
};

/** A percentage rounded to one decimal without trailing zeros (50%, 33.3%); "-" without a denominator. */
export function shortPercent(part: number, whole: number): string {
  if (whole <= 0) return "-";
  return `${Number(((part / whole) * 100).toFixed(1))}%`;
}

export interface CoverageTileFigures {
  label: string;
  part: number;
  whole: number;
  unit: string;
}

export function coverageTiles(coverage: Coverage): CoverageTileFigures[] {
  const { totals } = coverage;
  const silentAreas = coverage.territorial.filter((area) => area.stations_reported === 0).length;
  return [
    {
      label: "Stations reported",
      part: totals.stations_reported,
      whole: totals.stations_total,
      unit: "stations",
    },
    {
      label: "Registered voters counted",
      part: totals.voters_reported,
      whole: totals.registered_voters,
      unit: "voters",
    },
    {
      label: "Areas fully silent",
      part: silentAreas,
      whole: totals.areas,
      unit: LEVEL_UNITS[coverage.level],
    },
  ];
}

export interface AreaValue {
  percent: number;
  silent: boolean;
  label: string;
}

/** What each area's tile or polygon shows. */
export function areaValue(area: CoverageArea): AreaValue {
  return {
    percent: area.reporting_pct,
    silent: area.stations_reported === 0,
    label: `${area.stations_reported} of ${area.stations_total} stations`,
  };
}

/** The level one down, or null at ward level. */
export function nextCoverageLevel(level: CoverageLevel): CoverageLevel | null {
  return level === "county" ? "constituency" : level === "constituency" ? "ward" : null;
}
