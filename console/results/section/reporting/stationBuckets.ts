// Ward station grid: each station's reporting bucket, and the stations
// grouped by registration centre with the quietest centres first.
import type { MapStation } from "../sectionApi";

export type Bucket = "verified" | "review" | "attention" | "silent" | "unstaffed";

export interface BucketInfo {
  bucket: Bucket;
  label: string;
  hint: string;
}

export const BUCKETS: Record<Bucket, BucketInfo> = {
  verified: { bucket: "verified", label: "Verified", hint: "result confirmed" },
  review: { bucket: "review", label: "In review", hint: "submitted, being checked" },
  attention: {
    bucket: "attention",
    label: "Needs attention",
    hint: "rejected, escalated or stuck",
  },
  silent: {
    bucket: "silent",
    label: "Staffed, silent",
    hint: "an agent holds it and nothing has arrived",
  },
  unstaffed: {
    bucket: "unstaffed",
    label: "Nobody assigned",
    hint: "no agent, so it cannot report",
  },
};

/** The legend's order. */
export const BUCKET_ORDER: readonly Bucket[] = [
  "unstaffed",
  "silent",
  "attention",
  "review",
  "verified",
];

const BY_STATUS: Record<string, Bucket> = {
  verified: "verified",
  awaiting_review: "review",
  needs_reupload: "attention",
  supervisor_required: "attention",
  escalated: "attention",
  unresolved: "attention",
  assigned: "silent",
  not_started: "unstaffed",
};

export function bucketOf(station: Pick<MapStation, "station_status" | "reported">): Bucket {
  const known = station.station_status ? BY_STATUS[station.station_status] : undefined;
  return known ?? (station.reported ? "verified" : "silent");
}

const isSilent = (bucket: Bucket) => bucket === "silent" || bucket === "unstaffed";

export interface CentreGroup {
  key: string;
  name: string;
  stations: MapStation[];
  /** Stations in the silent or unstaffed bucket. */
  silent: number;
}

/**
 * Stations grouped by registration centre (a station without one is a centre
 * of its own, named after it), each group in code order; groups with the most
 * silent stations first, then by name.
 */
export function groupByCentre(stations: readonly MapStation[]): CentreGroup[] {
  const groups = new Map<string, CentreGroup>();
  for (const station of stations) {
    const key =
      station.reg_centre_id !== undefined
        ? `centre:${station.reg_centre_id}`
        : `station:${station.station_id}`;
    let group = groups.get(key);
    if (!group) {
      group = {
        key,
        name: station.reg_centre_name ?? station.station_name,
        stations: [],
        silent: 0,
      };
      groups.set(key, group);
    }
    group.stations.push(station);
    if (isSilent(bucketOf(station))) group.silent += 1;
  }
  const byCode = (a: MapStation, b: MapStation) =>
    a.station_code < b.station_code ? -1 : a.station_code > b.station_code ? 1 : 0;
  for (const group of groups.values()) group.stations.sort(byCode);
  return [...groups.values()].sort((a, b) => b.silent - a.silent || a.name.localeCompare(b.name));
}

/** How many stations fall in each bucket. */
export function bucketCounts(stations: readonly MapStation[]): Record<Bucket, number> {
  const counts: Record<Bucket, number> = {
    verified: 0,
    review: 0,
    attention: 0,
    silent: 0,
    unstaffed: 0,
  };
  for (const station of stations) counts[bucketOf(station)] += 1;
  return counts;
}
