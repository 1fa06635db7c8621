// The stations screen's operations on the service. The campaign "demo" is
// answered from its fixed register without a request, except for the writes
// and the download.
import {
  ApiError,
  apiFetch,
  apiPath,
  failureFrom,
  isDemoCampaign,
  jsonRequest,
  readJson,
  readJsonReusingUnchanged,
  withQuery,
} from "../api";
import {
  demoAgents,
  demoAssignments,
  demoCampaign,
  demoUnassignedStations,
  filterDemoStations,
} from "./demoRegister";
import type {
  Agent,
  Assignment,
  RaceOption,
  Station,
  StationsCampaign,
  SupervisorAction,
} from "./records";

const NO_AGENTS: Agent[] = [];
const NO_ASSIGNMENTS: Assignment[] = [];

const base = (campaignId: string) => apiPath`/api/tallyvane/campaigns/${campaignId}`;

/** Lets a caller abandon a read that a newer one has replaced. */
export interface ReadOptions {
  signal?: AbortSignal;
}

export async function listAgents(
  campaignId: string,
  { signal }: ReadOptions = {},
): Promise<Agent[]> {
  if (isDemoCampaign(campaignId)) return demoAgents;
  // Unchanged while the search is typed: the same list is handed back.
  const body = await readJsonReusingUnchanged<{ agents?: Agent[] }>(
    await apiFetch(`${base(campaignId)}/agents`, { signal }),
    "Failed to fetch agents",
  );
  return body.agents ?? NO_AGENTS;
}

export interface StationQuery {
  wardId?: string;
  /** Sent exactly as typed. */
  q?: string;
  race?: string;
}

export async function listStations(
  campaignId: string,
  query: StationQuery = {},
  { signal }: ReadOptions = {},
): Promise<Station[]> {
  if (isDemoCampaign(campaignId)) return filterDemoStations(query);
  const path = withQuery(`${base(campaignId)}/stations`, [
    ["ward_id", query.wardId],
    ["q", query.q],
    ["race", query.race],
  ]);
  const body = await readJson<{ stations?: Station[] }>(
    await apiFetch(path, { signal }),
    "Failed to fetch stations",
  );
  return body.stations ?? [];
}

export interface AssignmentList {
  assignments: Assignment[];
  unassignedStations: number;
}

export async function listAssignments(
  campaignId: string,
  { signal }: ReadOptions = {},
): Promise<AssignmentList> {
  if (isDemoCampaign(campaignId)) {
    return { assignments: demoAssignments, unassignedStations: demoUnassignedStations };
  }
  const body = await readJsonReusingUnchanged<{
    assignments?: Assignment[];
    unassigned_stations?: number;
  }>(await apiFetch(`${base(campaignId)}/assignments`, { signal }), "Failed to fetch assignments");
  return {
    assignments: body.assignments ?? NO_ASSIGNMENTS,
    unassignedStations: body.unassigned_stations ?? 0,
  };
}

/** The register download's path; the search applies when it is not empty. */
export function stationsExportPath(campaignId: string, q: string): string {
  return withQuery(`${base(campaignId)}/stations/export.csv`, [["q", q]]);
}

/** Replaces the agent's whole station set; stations left out are released. */
export async function replaceAgentStations(
  campaignId: string,
  agentId: string,
  stationIds: number[],
): Promise<void> {
  const answer = await apiFetch(
    apiPath`/api/tallyvane/campaigns/${campaignId}/agents/${agentId}/stations`,
    jsonRequest("PUT", { station_ids: stationIds }),
  );
  if (answer.ok) return;
  const failure = await failureFrom(answer, "Failed to assign stations", { withStatus: true });
  throw new ApiError(failure.message, answer.status, failure.code);
}

export async function resolveStation(
  campaignId: string,
  stationId: number,
  action: SupervisorAction,
): Promise<void> {
  await readJson<unknown>(
    await apiFetch(
      apiPath`/api/tallyvane/campaigns/${campaignId}/stations/${stationId}/resolve`,
      jsonRequest("POST", { action, note: "" }),
    ),
    "Failed to resolve station",
  );
}

export async function getStationsCampaign(
  campaignId: string,
  { signal }: ReadOptions = {},
): Promise<StationsCampaign> {
  if (isDemoCampaign(campaignId)) return demoCampaign;
  return readJson<StationsCampaign>(
    await apiFetch(base(campaignId), { signal }),
    "Failed to load campaign",
  );
}

export async function listRaceOptions(campaignId: string): Promise<RaceOption[]> {
  if (isDemoCampaign(campaignId)) return [{ id: "demo-race-president", label: "President" }];
  const body = await readJson<{ races?: RaceOption[] }>(
    await apiFetch(`${base(campaignId)}/races`),
    "Failed to load races",
  );
  return body.races ?? [];
}
