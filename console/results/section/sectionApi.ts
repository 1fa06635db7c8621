// The Results section's reads: drilldown views, one area's tally, the map's
// stations, reporting coverage and the races overview. The demo campaign's
// drilldown answers from its fixed snapshot.
import { apiFetch, apiPath, isDemoCampaign, readJson, withQuery } from "../../api";
import { demoCountyTallies, demoNationalTally, normaliseAreaTally } from "../snapshot";
import type { AreaTally } from "../snapshot";
import type { ViewLevel } from "./drillPath";

const base = (campaignId: string) => apiPath`/api/tallyvane/campaigns/${campaignId}`;

type Loose = Record<string, unknown>;
const record = (value: unknown): Loose =>
  value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Loose) : {};
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const num = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) ? value : 0;
const text = (value: unknown): string => (typeof value === "string" ? value : "");
const optionalText = (value: unknown): string | undefined =>
  typeof value === "string" && value !== "" ? value : undefined;
const optionalNum = (value: unknown): number | undefined =>
  typeof value === "number" && Number.isFinite(value) ? value : undefined;
const tallyOrNone = (value: unknown): AreaTally | null =>
  value !== null && typeof value === "object" ? normaliseAreaTally(value) : null;

export interface DrilldownView {
  level: string;
  area_id: number;
  area_name: string;
  parent: AreaTally | null;
  children: AreaTally[];
}

export interface DrilldownQuery {
  level?: ViewLevel;
  areaId?: number;
  race?: string;
}

function demoDrilldown(query: DrilldownQuery): DrilldownView {
  const national = demoNationalTally();
  if (!query.level || query.level === "national" || !query.areaId)
    return {
      level: "national",
      area_id: 0,
      area_name: "Kenya",
      parent: national,
      children: demoCountyTallies(),
    };
  const county = demoCountyTallies().find(
    (tally) => query.level === "county" && tally.area_id === query.areaId,
  );
  return {
    level: query.level,
    area_id: query.areaId,
    area_name: county?.area_name ?? `Area ${query.areaId}`,
    parent: county ?? national,
    children: [],
  };
}

export async function fetchDrilldownView(
  campaignId: string,
  query: DrilldownQuery = {},
): Promise<DrilldownView> {
  if (isDemoCampaign(campaignId)) return demoDrilldown(query);
  const level = query.level === "national" ? undefined : query.level;
  const body = record(
    await readJson<unknown>(
      await apiFetch(
        withQuery(`${base(campaignId)}/dashboard/drilldown`, [
          ["level", level],
          ["area_id", level ? query.areaId : undefined],
          ["race", query.race],
        ]),
      ),
      "Failed to fetch drilldown",
    ),
  );
  return {
    level: text(body.level),
    area_id: num(body.area_id),
    area_name: text(body.area_name),
    parent: tallyOrNone(body.parent),
    children: list(body.children).map(normaliseAreaTally),
  };
}

export interface StationTally {
  self: AreaTally | null;
  children: AreaTally[];
  count: number;
}

/** One area's tally; a 404 means the area has none yet. */
export async function fetchTallyArea(
  campaignId: string,
  level: ViewLevel,
  code: number | string,
  race?: string,
): Promise<StationTally> {
  const answer = await apiFetch(
    withQuery(apiPath`/api/tallyvane/campaigns/${campaignId}/tallies/area/${level}/${code}`, [
      ["race", race],
    ]),
  );
  if (answer.status === 404) return { self: null, children: [], count: 0 };
  const body = record(await readJson<unknown>(answer, "Failed to fetch tally area"));
  const children = list(body.children).map(normaliseAreaTally);
  return { self: tallyOrNone(body.self), children, count: num(body.count) };
}

export interface MapStation {
  station_id: number;
  station_name: string;
  station_code: string;
  lat?: number;
  lng?: number;
  reported: boolean;
  turnout_pct: number;
  total_votes: number;
  registered_voters: number;
  candidate_votes: Record<string, number>;
  ward_name: string;
  constituency_id: number;
  constituency_name: string;
  county_id: number;
  county_name: string;
  reg_centre_id?: number | string;
  reg_centre_name?: string;
  station_status?: string;
}

export function normaliseMapStation(value: unknown): MapStation {
  const row = record(value);
  const votes = record(row.candidate_votes);
  const centre = row.reg_centre_id;
  return {
    station_id: num(row.station_id),
    station_name: text(row.station_name),
    station_code: text(row.station_code),
    lat: optionalNum(row.lat),
    lng: optionalNum(row.lng),
    reported: row.reported === true,
    turnout_pct: num(row.turnout_pct),
    total_votes: num(row.total_votes),
    registered_voters: num(row.registered_voters),
    candidate_votes: Object.fromEntries(Object.entries(votes).map(([k, v]) => [k, num(v)])),
    ward_name: text(row.ward_name),
    constituency_id: num(row.constituency_id),
    constituency_name: text(row.constituency_name),
    county_id: num(row.county_id),
    county_name: text(row.county_name),
    reg_centre_id:
      (typeof centre === "number" && Number.isFinite(centre) && centre > 0) ||
      (typeof centre === "string" && centre !== "")
        ? centre
        : undefined,
    reg_centre_name: optionalText(row.reg_centre_name),
    station_status: optionalText(row.station_status),
  };
}

export interface MapStationsQuery {
  county_id?: number;
  constituency_id?: number;
  ward_id?: number;
  limit?: number;
  race?: string;
}

export interface MapStations {
  stations: MapStation[];
  truncated: boolean;
}

export async function fetchMapStations(
  campaignId: string,
  query: MapStationsQuery,
): Promise<MapStations> {
  const body = record(
    await readJson<unknown>(
      await apiFetch(
        withQuery(`${base(campaignId)}/map/stations`, [
          ["county_id", query.county_id],
          ["constituency_id", query.constituency_id],
          ["ward_id", query.ward_id],
          ["limit", query.limit],
          ["race", query.race],
        ]),
      ),
      "Failed to fetch map stations",
    ),
  );
  return {
    stations: list(body.stations).map(normaliseMapStation),
    truncated: body.truncated === true,
  };
}

export type CoverageLevel = "county" | "constituency" | "ward";

export interface CoverageArea {
  code: string;
  area_id: number;
  name: string;
  area_kind: string;
  stations_reported: number;
  stations_total: number;
  voters_reported: number;
  registered_voters: number;
  reporting_pct: number;
}

export interface CoverageTotals {
  stations_reported: number;
  stations_total: number;
  voters_reported: number;
  registered_voters: number;
  areas: number;
}

export interface Coverage {
  level: CoverageLevel;
  territorial: CoverageArea[];
  special: CoverageArea[];
  totals: CoverageTotals;
}

function normaliseCoverageArea(value: unknown): CoverageArea {
  const row = record(value);
  return {
    code: typeof row.code === "number" ? String(row.code) : text(row.code),
    area_id: num(row.area_id),
    name: text(row.name),
    area_kind: text(row.area_kind) || "territorial",
    stations_reported: num(row.stations_reported),
    stations_total: num(row.stations_total),
    voters_reported: num(row.voters_reported),
    registered_voters: num(row.registered_voters),
    reporting_pct: num(row.reporting_pct),
  };
}

export async function fetchCoverage(
  campaignId: string,
  query: { level?: CoverageLevel; race?: string; parent?: string },
): Promise<Coverage> {
  const level = query.level ?? "county";
  const body = record(
    await readJson<unknown>(
      await apiFetch(
        withQuery(`${base(campaignId)}/coverage`, [
          ["level", level],
          ["race", query.race],
          ["parent", query.parent],
        ]),
      ),
      "Failed to fetch coverage",
    ),
  );
  const totals = record(body.totals);
  const bodyLevel = text(body.level);
  return {
    level: bodyLevel === "constituency" || bodyLevel === "ward" ? bodyLevel : level,
    territorial: list(body.territorial).map(normaliseCoverageArea),
    special: list(body.special).map(normaliseCoverageArea),
    totals: {
      stations_reported: num(totals.stations_reported),
      stations_total: num(totals.stations_total),
      voters_reported: num(totals.voters_reported),
      registered_voters: num(totals.registered_voters),
      areas: num(totals.areas),
    },
  };
}

export interface RaceOverview {
  campaign_race_id: string;
  label: string;
  race_type: string;
}

export async function fetchRacesOverview(campaignId: string): Promise<RaceOverview[]> {
  const body = record(
    await readJson<unknown>(
      await apiFetch(`${base(campaignId)}/races/overview`),
      "Failed to fetch race overview",
    ),
  );
  return list(body.races).map((value) => {
    const row = record(value);
    return {
      campaign_race_id: text(row.campaign_race_id),
      label: text(row.label),
      race_type: text(row.race_type),
    };
  });
}
