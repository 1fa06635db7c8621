// The debrief report as the service answers it, and the figures the screen
// derives from it.
import { apiFetch, apiPath, readJson } from "../../api";
import { formatCount, formatPercent } from "../../shared";

export interface DebriefWard {
  area_id: string | number;
  area_name?: string | null;
  under_delivered?: boolean;
  turnout_pct?: number | null;
  turnout_delta_points?: number | null;
  total_votes?: number | null;
  supporters_identified?: number | null;
  supporters_per_100_votes?: number | null;
}

export interface DebriefReport {
  generated_at?: string;
  snapshot?: boolean;
  notes?: string[];
  stations_reported?: number;
  stations_total?: number;
  turnout_pct?: number | null;
  has_baseline?: boolean;
  turnout_delta_points?: number | null;
  baseline_turnout_pct?: number | null;
  total_votes?: number | null;
  registered_voters?: number | null;
  agents_deployed?: number | null;
  support_status_collected?: boolean;
  wards?: DebriefWard[];
}

export async function fetchDebrief(campaignId: string): Promise<DebriefReport> {
  const answer = await apiFetch(apiPath`/api/tallyvane/campaigns/${campaignId}/debrief`);
  return readJson<DebriefReport>(answer, "Failed to load the debrief");
}

/** Nothing to lay out yet: no report, or no station has reported. */
export function isEmptyReport(report: DebriefReport | null): boolean {
  return !report || !report.stations_reported;
}

export function wardName(ward: DebriefWard): string {
  const name = ward.area_name?.trim();
  return name ? name : `Ward ${ward.area_id}`;
}

/** One decimal and "%"; a missing value reads 0.0%. */
export function debriefPercent(value: number | null | undefined): string {
  return formatPercent(value ?? 0);
}

/** Grouped digits; a missing value reads 0. */
export function debriefCount(value: number | null | undefined): string {
  return formatCount(value ?? 0);
}

export interface PointsDisplay {
  /** "up", "down", or null for no value ("-"). */
  direction: "up" | "down" | null;
  text: string;
}

/** A change in percentage points: "-" without one, else the absolute value to one decimal. */
export function pointsDisplay(delta: number | null | undefined): PointsDisplay {
  if (delta === null || delta === undefined || !Number.isFinite(delta)) {
    return { direction: null, text: "-" };
  }
  return { direction: delta >= 0 ? "up" : "down", text: `${Math.abs(delta).toFixed(1)} pts` };
}

/** The line under "Stations reported". */
export function coverageNote(reported: number, total: number): string {
  if (total <= 0) return "No stations in scope";
  return `${Math.round((reported / total) * 100)}% coverage`;
}

export interface WardDeltaRow {
  key: string;
  name: string;
  delta: number;
  /** Share of the half-track the bar fills, 0 to 1. */
  fraction: number;
  label: string;
}

/**
 * The wards with a change, worst fall first, each scaled against the largest
 * absolute change (at least 0.1 points so that all-zero changes draw nothing).
 */
export function wardDeltaRows(wards: readonly DebriefWard[]): WardDeltaRow[] {
  const compared = wards.filter(
    (ward): ward is DebriefWard & { turnout_delta_points: number } =>
      typeof ward.turnout_delta_points === "number" && Number.isFinite(ward.turnout_delta_points),
  );
  compared.sort((a, b) => a.turnout_delta_points - b.turnout_delta_points);
  const scale = Math.max(0.1, ...compared.map((ward) => Math.abs(ward.turnout_delta_points)));
  return compared.map((ward) => {
    const delta = ward.turnout_delta_points;
    return {
      key: String(ward.area_id),
      name: wardName(ward),
      delta,
      fraction: Math.abs(delta) / scale,
      label: `${delta >= 0 ? "+" : "-"}${Math.abs(delta).toFixed(1)} pts`,
    };
  });
}
