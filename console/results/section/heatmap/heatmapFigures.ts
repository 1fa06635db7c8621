// What each county hexagon of the results heatmap shows: its fill and label
// for the chosen metric, and where a station's dot lands on the picture.
import { formatPercent, percentOf } from "../../../shared";
import type { AreaTally } from "../../snapshot";
import type { AreaPalette } from "../areaColours";
import type { Size } from "../hexGeometry";
import { leaderOf } from "../tallyFigures";

export type HeatMetric = "turnout" | "leading" | "reporting";

export const METRICS: readonly { value: HeatMetric; label: string; legend: string }[] = [
  { value: "turnout", label: "Turnout", legend: "Turnout" },
  { value: "leading", label: "Leading", legend: "Lead share" },
  { value: "reporting", label: "Reporting", legend: "Reporting" },
];

export const ZOOM_STEPS: readonly number[] = [1, 1.5, 2, 3, 4];

/** The county's colour; a county without a tally is near-white (near-black in dark). */
export function countyFill(
  tally: AreaTally | undefined,
  metric: HeatMetric,
  palette: AreaPalette,
): string {
  if (!tally) return palette.missing;
  if (metric === "turnout")
    return tally.turnout_pct > 0 ? palette.ramp(tally.turnout_pct / 100) : palette.empty;
  if (metric === "reporting")
    return tally.stations_reported > 0 && tally.stations_total > 0
      ? palette.ramp(tally.stations_reported / tally.stations_total)
      : palette.empty;
  const share = leaderOf(tally.candidate_votes).pct / 100;
  return share > 0 ? palette.ramp(Math.max(0.25, share)) : palette.empty;
}

/** A county's name as its hexagon shows it: at most nine characters, else eight and "…". */
export function tileName(name: string): string {
  return name.length > 9 ? `${name.slice(0, 8)}…` : name;
}

/** The metric's figure under the name. */
export function metricText(tally: AreaTally, metric: HeatMetric): string {
  if (metric === "reporting") return `${tally.stations_reported}/${tally.stations_total}`;
  if (metric === "leading") return formatPercent(leaderOf(tally.candidate_votes).pct);
  return `${Math.round(tally.turnout_pct)}%`;
}

/**
 * Whether the label takes the background colour: when the figure the tile is
 * shaded by is high enough for a deep fill (turnout above 60%, reporting or
 * lead share above 70%). Keyed to the metric shown, so that a pale tile never
 * gets a label as pale as itself.
 */
export function labelOnDark(tally: AreaTally | undefined, metric: HeatMetric): boolean {
  if (!tally) return false;
  if (metric === "turnout") return tally.turnout_pct > 60;
  if (metric === "reporting") return percentOf(tally.stations_reported, tally.stations_total) > 70;
  return leaderOf(tally.candidate_votes).pct > 70;
}

/** A station's place on the picture: Kenya's box (33.9..41.9 E, -4.7..5.5 N) stretched over it. */
export function stationPoint(lat: number, lng: number, size: Size): { x: number; y: number } {
  return { x: ((lng - 33.9) / 8) * size.width, y: ((5.5 - lat) / 10.2) * size.height };
}

/** The part of the picture in view: its size over the zoom, origin kept inside the picture. */
export function visibleWindow(
  size: Size,
  zoom: number,
  origin: { x: number; y: number },
): { x: number; y: number; width: number; height: number } {
  const width = size.width / zoom;
  const height = size.height / zoom;
  const clamp = (value: number, max: number) => Math.min(Math.max(0, value), Math.max(0, max));
  return {
    x: clamp(origin.x, size.width - width),
    y: clamp(origin.y, size.height - height),
    width,
    height,
  };
}

/**
 * The origin after zooming from `fromZoom` to `toZoom` so that the point at
 * `at` (fractions of the visible window; the middle by default) stays where it
 * is on screen, then kept inside the picture.
 */
export function zoomedOrigin(
  size: Size,
  fromZoom: number,
  toZoom: number,
  origin: { x: number; y: number },
  at: { x: number; y: number } = { x: 0.5, y: 0.5 },
): { x: number; y: number } {
  const from = visibleWindow(size, fromZoom, origin);
  const focus = { x: from.x + at.x * from.width, y: from.y + at.y * from.height };
  const to = visibleWindow(size, toZoom, {
    x: focus.x - (at.x * size.width) / toZoom,
    y: focus.y - (at.y * size.height) / toZoom,
  });
  return { x: to.x, y: to.y };
}
