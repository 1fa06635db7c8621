// The submissions screen's arithmetic: counts by state, the tab and search
// filter, relative capture times, confidence colouring and the volume series.
import type { OcrResult, StationLookupEntry, VolumeHour } from "../ocr";

export type StateTab = "all" | "manual_review" | "confirmed" | "failed";

export const STATE_TABS: readonly { value: StateTab; label: string }[] = [
  { value: "all", label: "All" },
  { value: "manual_review", label: "Needs review" },
  { value: "confirmed", label: "Confirmed" },
  { value: "failed", label: "Rejected" },
];

export interface StateCounts {
  confirmed: number;
  manual_review: number;
  failed: number;
}

export function stateCounts(results: readonly OcrResult[]): StateCounts {
  const counts: StateCounts = { confirmed: 0, manual_review: 0, failed: 0 };
  for (const result of results) {
    if (
      result.status === "confirmed" ||
      result.status === "manual_review" ||
      result.status === "failed"
    ) {
      counts[result.status] += 1;
    }
  }
  return counts;
}

export type StationLookup = ReadonlyMap<number, StationLookupEntry>;

/**
 * Stations by id. The lookup read stops at 2,000 stations, so in a national
 * campaign most forms' stations are not in it: those take the names the
 * record carries (when it carries a code or a name) instead of showing a bare
 * "Station #{id}".
 */
export function stationLookup(
  stations: readonly StationLookupEntry[],
  results: readonly OcrResult[] = [],
): StationLookup {
  const lookup = new Map(stations.map((station) => [station.station_id, station]));
  for (const result of results) {
    if (lookup.has(result.station_id) || !(result.station_code || result.station_name)) continue;
    lookup.set(result.station_id, {
      station_id: result.station_id,
      station_code: result.station_code ?? "",
      station_name: result.station_name ?? "",
      ward_name: result.ward_name,
      county_name: result.county_name,
    });
  }
  return lookup;
}

/** The tab first, then the trimmed, lower-cased search over the id and the looked-up station. */
export function filterResults(
  results: readonly OcrResult[],
  tab: StateTab,
  search: string,
  lookup: StationLookup,
): OcrResult[] {
  const text = search.trim().toLowerCase();
  return results.filter((result) => {
    if (tab !== "all" && result.status !== tab) return false;
    if (!text) return true;
    if (String(result.station_id).includes(text)) return true;
    const station = lookup.get(result.station_id);
    return [station?.station_code, station?.station_name, station?.county_name].some((value) =>
      (value ?? "").toLowerCase().includes(text),
    );
  });
}

/** "just now", "{m} min ago", "{h} h ago" or "{d} d ago"; an unreadable time is "-". */
export function captureAge(createdAt: string, now: number): string {
  const time = Date.parse(createdAt);
  if (Number.isNaN(time)) return "-";
  const minutes = Math.round((now - time) / 60_000);
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours} h ago`;
  return `${Math.round(hours / 24)} d ago`;
}

export type ConfidenceTone = "success" | "plain" | "warning";

/** The confidence cell: "-" for a rejected form; else two decimals and a tone. */
export function confidenceCell(result: Pick<OcrResult, "status" | "confidence">): {
  text: string;
  tone: ConfidenceTone;
} {
  if (result.status === "failed") return { text: "-", tone: "plain" };
  const value = result.confidence;
  const tone = value >= 0.9 ? "success" : value >= 0.75 ? "plain" : "warning";
  return { text: value.toFixed(2), tone };
}

/** Each hour's count replaced by the running sum from the oldest hour. */
export function cumulativeHours(hours: readonly VolumeHour[]): VolumeHour[] {
  let sum = 0;
  return hours.map((hour) => {
    sum += hour.count;
    return { hour: hour.hour, count: sum };
  });
}
