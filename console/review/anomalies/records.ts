// The anomaly alert record, its labels, and the first-digit figures.
import type { StatusTone } from "../../shared";

export interface AnomalyAlert {
  id: string;
  campaign_id: string;
  station_id?: number | null;
  area_level?: string | null;
  area_id?: number | null;
  submission_id?: string | null;
  alert_type: string;
  severity: string;
  title: string;
  description: string;
  confidence: number;
  details?: Record<string, unknown> | null;
  resolved: boolean;
  resolved_at?: string | null;
  resolution_notes?: string | null;
  acknowledged_at?: string | null;
  created_at: string;
}

export interface AnomalySummary {
  total: number;
  unresolved: number;
  by_severity: Record<string, number | undefined>;
  by_type: Record<string, number | undefined>;
}

export type AlertTab = "unresolved" | "resolved" | "all";

export const ALERT_TYPES: readonly { key: string; label: string }[] = [
  { key: "benfords_law", label: "Benford's Law" },
  { key: "turnout_spike", label: "Turnout Spike" },
  { key: "turnout_low", label: "Low Turnout" },
  { key: "cross_station_deviation", label: "Cross-Station Deviation" },
  { key: "uniform_votes", label: "Uniform Votes" },
  { key: "coordinated_pattern", label: "Coordinated Pattern" },
];

export const SEVERITIES: readonly { key: string; label: string; tone: StatusTone }[] = [
  { key: "emergency", label: "Emergency", tone: "error" },
  { key: "critical", label: "Critical", tone: "error" },
  { key: "warning", label: "Warning", tone: "warning" },
  { key: "info", label: "Info", tone: "neutral" },
];

export const typeLabel = (type: string) =>
  ALERT_TYPES.find((info) => info.key === type)?.label ?? type;

export function severityInfo(severity: string): { label: string; tone: StatusTone } {
  return SEVERITIES.find((info) => info.key === severity) ?? { label: severity, tone: "neutral" };
}

/** The text colour of a severity line. */
export function severityColour(severity: string): string {
  if (severity === "emergency" || severity === "critical") return "text-destructive";
  if (severity === "warning") return "text-warning";
  return "text-muted-foreground";
}

export interface DigitStatistics {
  observed: number[];
  expected: number[];
  chi_square: number;
  p_value: number;
  sample_size: number;
}

const finite = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);
const nineShares = (value: unknown): value is number[] =>
  Array.isArray(value) && value.length === 9 && value.every(finite);

/** The digit statistics of a first-digit alert, or null when they cannot be charted. */
export function digitStatistics(details: unknown): DigitStatistics | null {
  if (details === null || typeof details !== "object") return null;
  const d = details as Record<string, unknown>;
  if (!nineShares(d.observed) || !nineShares(d.expected)) return null;
  if (!finite(d.chi_square) || !finite(d.p_value)) return null;
  if (!finite(d.sample_size) || d.sample_size <= 0) return null;
  return {
    observed: d.observed,
    expected: d.expected,
    chi_square: d.chi_square,
    p_value: d.p_value,
    sample_size: d.sample_size,
  };
}

export interface DigitRow {
  digit: number;
  observed: number;
  expected: number;
}

const percent1 = (share: number) => Math.round(share * 1000) / 10;

/** Per digit 1 to 9, the observed and expected shares in percent, one decimal. */
export function digitRows(stats: DigitStatistics): DigitRow[] {
  return stats.observed.map((share, i) => ({
    digit: i + 1,
    observed: percent1(share),
    expected: percent1(stats.expected[i]),
  }));
}

/** The largest absolute gap between observed and expected share, in percent. */
export function worstDeviation(stats: DigitStatistics): number {
  const gap = Math.max(...stats.observed.map((share, i) => Math.abs(share - stats.expected[i])));
  return percent1(gap);
}

export const formatP = (p: number) => (p < 0.001 ? "< 0.001" : p.toFixed(3));

/** "chi-square 12.34 · p 0.042 · n 1,234 · worst digit deviation 4.9%" */
export function benfordFooter(stats: DigitStatistics): string {
  return (
    `chi-square ${stats.chi_square.toFixed(2)} · p ${formatP(stats.p_value)} · ` +
    `n ${stats.sample_size.toLocaleString("en-KE")} · ` +
    `worst digit deviation ${worstDeviation(stats).toFixed(1)}%`
  );
}

/** The status of a failed read: the bracketed number of its message. */
export function statusOf(message: string): number | null {
  const match = /\((\d{3})\)/.exec(message);
  return match ? Number(match[1]) : null;
}

export function loadErrorText(status: number | null, message: string, demo: boolean): string {
  if (status === 401 || status === 403) {
    return demo
      ? "Demo mode does not expose live anomaly data. The dashboard banner shows seeded examples."
      : "Your session expired or this campaign is restricted. Sign in again to load alerts.";
  }
  if (status !== null && status >= 500)
    return "Anomaly service is unreachable. Try again in a moment.";
  return message;
}

export function loadErrorHeading(status: number | null): string {
  if (status === 401 || status === 403) return "Anomaly feed unavailable";
  if (status !== null && status >= 500) return "Anomaly service unreachable";
  return "Could not load anomaly data";
}
