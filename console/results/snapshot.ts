// The dashboard snapshot: one picture of a campaign's election-day state,
// normalised on receipt so that every number is present and every list is
// an array, and the fixed snapshot of the demonstration campaign.
import { apiFetch, apiPath, isDemoCampaign, jsonBody, withQuery } from "../api";

export type AreaLevel = "national" | "county" | "constituency" | "ward" | "station";

export interface AreaTally {
  id: string;
  campaign_id: string;
  level: AreaLevel | string;
  area_id: number;
  area_name: string;
  candidate_votes: Record<string, number>;
  total_votes: number;
  registered_voters: number;
  turnout_pct: number;
  stations_reported: number;
  stations_total: number;
  updated_at: string;
}

export interface SnapshotAlert {
  id: string;
  campaign_id: string;
  station_id: number | null;
  alert_type: string;
  severity: string;
  title: string;
  description: string;
  confidence: number;
  resolved: boolean;
  created_at: string;
}

export interface DashboardSnapshot {
  submissions: { total: number; synced: number };
  agents: { total: number; active: number; deployed: number };
  progress: { stations_reported: number; stations_total: number };
  pending_conflicts: number;
  county_tallies: AreaTally[];
  recent_alerts: SnapshotAlert[];
  alert_summary: { total: number; unresolved: number; critical: number };
}

/** Ballot counts that may sit among candidate votes but are never candidates. */
export const BALLOT_COUNT_KEYS: readonly string[] = [
  "rejected_ballots",
  "disputed_ballots",
  "rejection_objected_to",
  "spoilt_ballots",
];

export function isBallotCountKey(key: string): boolean {
  return BALLOT_COUNT_KEYS.includes(key);
}

/** Candidate votes with the ballot counts dropped. */
export function candidateVotes(votes: Record<string, number>): Record<string, number> {
  return Object.fromEntries(Object.entries(votes).filter(([key]) => !isBallotCountKey(key)));
}

type Loose = Record<string, unknown>;

function record(value: unknown): Loose {
  return value !== null && typeof value === "object" && !Array.isArray(value)
    ? (value as Loose)
    : {};
}

function num(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function list(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

function votesOf(value: unknown): Record<string, number> {
  return Object.fromEntries(Object.entries(record(value)).map(([key, votes]) => [key, num(votes)]));
}

export function normaliseAreaTally(value: unknown): AreaTally {
  const row = record(value);
  return {
    id: text(row.id),
    campaign_id: text(row.campaign_id),
    level: text(row.level),
    area_id: num(row.area_id),
    area_name: text(row.area_name),
    candidate_votes: votesOf(row.candidate_votes),
    total_votes: num(row.total_votes),
    registered_voters: num(row.registered_voters),
    turnout_pct: num(row.turnout_pct),
    stations_reported: num(row.stations_reported),
    stations_total: num(row.stations_total),
    updated_at: text(row.updated_at),
  };
}

function normaliseAlert(value: unknown): SnapshotAlert {
  const row = record(value);
  return {
    id: text(row.id),
    campaign_id: text(row.campaign_id),
    station_id: typeof row.station_id === "number" ? row.station_id : null,
    alert_type: text(row.alert_type),
    severity: text(row.severity),
    title: text(row.title),
    description: text(row.description),
    confidence: num(row.confidence),
    resolved: row.resolved === true,
    created_at: text(row.created_at),
  };
}

/**
 * The body of the dashboard endpoint (or a pushed payload) as a snapshot:
 * missing numbers become 0, missing lists empty. Without `alert_summary`,
 * an `anomaly_alerts` block gives it, with critical = critical + emergency.
 */
export function normaliseSnapshot(body: unknown): DashboardSnapshot {
  const root = record(body);
  const submissions = record(root.submissions);
  const agents = record(root.agents);
  const progress = record(root.progress);
  let alertSummary: DashboardSnapshot["alert_summary"];
  if (root.alert_summary !== undefined) {
    const summary = record(root.alert_summary);
    alertSummary = {
      total: num(summary.total),
      unresolved: num(summary.unresolved),
      critical: num(summary.critical),
    };
  } else {
    const alerts = record(root.anomaly_alerts);
    alertSummary = {
      total: num(alerts.total),
      unresolved: num(alerts.unresolved),
      critical: num(alerts.critical) + num(alerts.emergency),
    };
  }
  return {
    submissions: { total: num(submissions.total), synced: num(submissions.synced) },
    agents: {
      total: num(agents.total),
      active: num(agents.active),
      deployed: num(agents.deployed),
    },
    progress: {
      stations_reported: num(progress.stations_reported),
      stations_total: num(progress.stations_total),
    },
    pending_conflicts: num(root.pending_conflicts),
    county_tallies: list(root.county_tallies).map(normaliseAreaTally),
    recent_alerts: list(root.recent_alerts).map(normaliseAlert),
    alert_summary: alertSummary,
  };
}

/** The moment the page loaded, which the demonstration data is dated from. */
function pageLoadedAt(): number {
  return typeof performance !== "undefined" && performance.timeOrigin
    ? performance.timeOrigin
    : Date.now();
}

const DEMO_COUNTIES: readonly [
  string,
  number,
  number,
  number,
  number,
  number,
  number,
  number,
  number,
][] = [
  // name, area_id, KIP, NIA, UMA, registered, turnout, reported, total
  ["Nairobi", 47, 512420, 486910, 97120, 2505000, 43.8, 327, 510],
  ["Mombasa", 1, 156300, 188940, 34770, 642000, 59.2, 146, 221],
  ["Kisumu", 42, 121810, 219640, 41090, 691000, 55.4, 132, 234],
  ["Nakuru", 32, 238100, 196480, 52900, 1032000, 47.2, 126, 281],
];

function demoTally(
  level: string,
  name: string,
  areaId: number,
  votes: Record<string, number>,
  registered: number,
  turnout: number,
  reported: number,
  total: number,
  at: string,
): AreaTally {
  return {
    id: `demo-tally-${name.toLowerCase()}`,
    campaign_id: "demo",
    level,
    area_id: areaId,
    area_name: name,
    candidate_votes: votes,
    total_votes: Object.values(votes).reduce((sum, n) => sum + n, 0),
    registered_voters: registered,
    turnout_pct: turnout,
    stations_reported: reported,
    stations_total: total,
    updated_at: at,
  };
}

function demoTime(loadedAt: number): string {
  return new Date(loadedAt - 6 * 60_000).toISOString();
}

/** The four county tallies of the demonstration campaign. */
export function demoCountyTallies(loadedAt = pageLoadedAt()): AreaTally[] {
  const at = demoTime(loadedAt);
  return DEMO_COUNTIES.map(([name, id, kip, nia, uma, registered, turnout, reported, total]) =>
    demoTally(
      "county",
      name,
      id,
      { KIP: kip, NIA: nia, UMA: uma },
      registered,
      turnout,
      reported,
      total,
      at,
    ),
  );
}

/** The national tally "Kenya" of the demonstration campaign: the four counties summed. */
export function demoNationalTally(loadedAt = pageLoadedAt()): AreaTally {
  const counties = demoCountyTallies(loadedAt);
  const votes: Record<string, number> = {};
  for (const county of counties) {
    for (const [key, n] of Object.entries(county.candidate_votes))
      votes[key] = (votes[key] ?? 0) + n;
  }
  const sum = (pick: (tally: AreaTally) => number) =>
    counties.reduce((total, c) => total + pick(c), 0);
  return demoTally(
    "national",
    "Kenya",
    0,
    votes,
    sum((c) => c.registered_voters),
    50.8,
    sum((c) => c.stations_reported),
    sum((c) => c.stations_total),
    demoTime(loadedAt),
  );
}

/** The fixed snapshot of the demonstration campaign, dated six minutes before the page loaded. */
export function demoSnapshot(loadedAt = pageLoadedAt()): DashboardSnapshot {
  const at = demoTime(loadedAt);
  return {
    submissions: { total: 1842, synced: 1819 },
    agents: { total: 420, active: 287, deployed: 91 },
    progress: { stations_reported: 731, stations_total: 1246 },
    pending_conflicts: 7,
    county_tallies: demoCountyTallies(loadedAt),
    recent_alerts: [
      {
        id: "demo-anomaly-1",
        campaign_id: "demo",
        station_id: 47012,
        alert_type: "turnout_spike",
        severity: "critical",
        title: "Turnout spike flagged",
        description: "Station 47012 reported turnout above historical range.",
        confidence: 0.88,
        resolved: false,
        created_at: at,
      },
      {
        id: "demo-alert-late-upload",
        campaign_id: "demo",
        station_id: 1027,
        alert_type: "late_upload",
        severity: "warning",
        title: "Delayed Form 34A upload",
        description: "Mombasa station 1027 is past the confirmation SLA.",
        confidence: 0.74,
        resolved: false,
        created_at: at,
      },
    ],
    alert_summary: { total: 18, unresolved: 6, critical: 2 },
  };
}

/** The dashboard path, with the race only when one is chosen. */
export function dashboardPath(campaignId: string, raceId?: string | null): string {
  return withQuery(apiPath`/api/tallyvane/campaigns/${campaignId}/dashboard`, [["race", raceId]]);
}

/** GET the dashboard snapshot; "demo" answers from fixed data without a request. */
export async function fetchDashboardSnapshot(
  campaignId: string,
  raceId?: string | null,
): Promise<DashboardSnapshot> {
  if (isDemoCampaign(campaignId)) return demoSnapshot();
  const answer = await apiFetch(dashboardPath(campaignId, raceId));
  if (!answer.ok) throw new Error("Failed to fetch dashboard");
  return normaliseSnapshot(await jsonBody(answer, "Failed to fetch dashboard"));
}
