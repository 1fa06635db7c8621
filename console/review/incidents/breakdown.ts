// The breakdown card's figures over the loaded incidents of a status tab.
import { SEVERITIES, SEVERITY_INFO, typeLabel, type Incident } from "./records";

export interface CountRow {
  label: string;
  count: number;
}

/** Each severity with incidents, low to critical. */
export function bySeverity(incidents: readonly Incident[]): CountRow[] {
  return SEVERITIES.map((severity) => ({
    label: SEVERITY_INFO[severity].label,
    count: incidents.filter((incident) => incident.severity === severity).length,
  })).filter((row) => row.count > 0);
}

/** Each type label, most incidents first; ties keep the order they first appear in. */
export function byType(incidents: readonly Incident[]): CountRow[] {
  const counts = new Map<string, number>();
  for (const incident of incidents) {
    const label = typeLabel(incident.incident_type);
    counts.set(label, (counts.get(label) ?? 0) + 1);
  }
  // Array sort is stable: equal counts stay in first-appearance order.
  return [...counts].map(([label, count]) => ({ label, count })).sort((a, b) => b.count - a.count);
}

const HOUR_MS = 3_600_000;
const DAY_MS = 24 * HOUR_MS;
/** Spans longer than this are charted by day, else by hour. */
export const DAY_BUCKETS_AFTER_MS = 72 * HOUR_MS;

export interface TimeBuckets {
  unit: "day" | "hour";
  /** Every bucket from the earliest report's to the latest's, empty ones at 0. */
  buckets: { start: string; count: number }[];
}

export function overTime(incidents: readonly Incident[]): TimeBuckets {
  const times = incidents
    .map((incident) => Date.parse(incident.submitted_at))
    .filter((time) => !Number.isNaN(time));
  if (times.length === 0) return { unit: "hour", buckets: [] };
  const earliest = Math.min(...times);
  const latest = Math.max(...times);
  const unit = latest - earliest > DAY_BUCKETS_AFTER_MS ? "day" : "hour";
  const size = unit === "day" ? DAY_MS : HOUR_MS;
  const first = Math.floor(earliest / size);
  const counts = new Array<number>(Math.floor(latest / size) - first + 1).fill(0);
  for (const time of times) counts[Math.floor(time / size) - first] += 1;
  return {
    unit,
    buckets: counts.map((count, index) => ({
      start: new Date((first + index) * size).toISOString(),
      count,
    })),
  };
}
