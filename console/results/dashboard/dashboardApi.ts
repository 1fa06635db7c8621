// The dashboard's reads: drilldown, advisor, projection, polls, mobilization,
// races and candidates. The demo campaign answers from fixed data.
import { apiFetch, apiPath, isDemoCampaign, jsonBody, readJson, withQuery } from "../../api";
import { demoCountyTallies, demoNationalTally } from "../snapshot";
import type { MobilizationOverview, SetupChecklist } from "./actionQueue";
import {
  demoAdvisor,
  demoCandidates,
  demoMobilization,
  demoPolls,
  demoProjection,
  demoRaces,
} from "./demoData";
import type {
  AdvisorResponse,
  CandidateRecord,
  Drilldown,
  PollsResponse,
  Projection,
  RaceOption,
} from "./types";

const base = (campaignId: string) => apiPath`/api/tallyvane/campaigns/${campaignId}`;

/** GET as JSON; a failure carries the body's "error" when `useBodyError`, else always `fallback`. */
async function getJson<T>(path: string, fallback: string, useBodyError = true): Promise<T> {
  const answer = await apiFetch(path);
  if (!answer.ok && !useBodyError) throw new Error(fallback);
  return readJson<T>(answer, fallback);
}

export async function fetchDrilldown(campaignId: string, raceId?: string): Promise<Drilldown> {
  if (isDemoCampaign(campaignId))
    return { parent: demoNationalTally(), children: demoCountyTallies() };
  const body = await getJson<Partial<Drilldown>>(
    withQuery(`${base(campaignId)}/dashboard/drilldown`, [["race", raceId]]),
    "Failed to fetch drilldown",
  );
  return { parent: body.parent ?? null, children: body.children ?? [] };
}

export async function fetchAdvisor(campaignId: string): Promise<AdvisorResponse> {
  if (isDemoCampaign(campaignId)) return demoAdvisor();
  const body = await getJson<Partial<AdvisorResponse>>(
    `${base(campaignId)}/advisor`,
    "Failed to fetch advisor insights",
    false,
  );
  return {
    insights: body.insights ?? [],
    count: body.count ?? 0,
    generated_at: body.generated_at ?? "",
  };
}

export async function fetchProjection(campaignId: string, raceId?: string): Promise<Projection> {
  if (isDemoCampaign(campaignId)) return demoProjection();
  return getJson<Projection>(
    withQuery(`${base(campaignId)}/projections`, [["race", raceId]]),
    "Failed to fetch projection",
    false,
  );
}

export async function fetchPolls(campaignId: string): Promise<PollsResponse> {
  if (isDemoCampaign(campaignId)) return demoPolls();
  const body = await getJson<Partial<PollsResponse>>(
    `${base(campaignId)}/polls`,
    "Failed to load polls",
  );
  return { polls: body.polls ?? [], count: body.count ?? 0 };
}

export async function fetchMobilizationOverview(campaignId: string): Promise<MobilizationOverview> {
  if (isDemoCampaign(campaignId)) return demoMobilization();
  const answer = await apiFetch(`${base(campaignId)}/mobilization/overview`);
  if (!answer.ok) throw new Error(`overview failed: ${answer.status}`);
  const body = await jsonBody<Partial<MobilizationOverview>>(
    answer,
    `overview failed: ${answer.status}`,
  );
  return {
    drives: body.drives ?? [],
    activity: {
      contacts_today: body.activity?.contacts_today ?? 0,
      contacts_week: body.activity?.contacts_week ?? 0,
      mobilizers_active: body.activity?.mobilizers_active ?? 0,
    },
    metrics: body.metrics ?? {},
    open_flags: body.open_flags ?? 0,
    overdue_actions: body.overdue_actions ?? 0,
    overdue_commitments: body.overdue_commitments ?? 0,
  };
}

export async function fetchSetupChecklist(campaignId: string): Promise<SetupChecklist> {
  if (isDemoCampaign(campaignId)) return { setup: {}, skipped: [], hidden: true };
  const body = await getJson<Partial<SetupChecklist>>(
    `${base(campaignId)}/setup-checklist`,
    "Failed to load setup status",
  );
  return { setup: body.setup ?? {}, skipped: body.skipped ?? [], hidden: body.hidden ?? false };
}

export async function fetchRaces(campaignId: string): Promise<RaceOption[]> {
  if (isDemoCampaign(campaignId)) return demoRaces();
  const body = await getJson<{ races?: RaceOption[] }>(
    `${base(campaignId)}/races`,
    "Failed to load races",
  );
  return body.races ?? [];
}

export async function fetchCandidates(
  campaignId: string,
  raceId: string,
): Promise<CandidateRecord[]> {
  if (isDemoCampaign(campaignId)) return demoCandidates(raceId);
  const body = await getJson<{ candidates?: CandidateRecord[] }>(
    apiPath`/api/tallyvane/campaigns/${campaignId}/races/${raceId}/candidates`,
    "Failed to load candidates",
  );
  return body.candidates ?? [];
}

export interface CampaignRecord {
  id: string;
  name: string;
  status: string;
  race_type?: string;
  election_date?: string | null;
  county_name?: string | null;
  constituency_name?: string | null;
  ward_name?: string | null;
}

export async function fetchCampaign(campaignId: string): Promise<CampaignRecord> {
  if (isDemoCampaign(campaignId)) {
    return {
      id: campaignId,
      name: "Demo Campaign",
      status: "active",
      race_type: "president",
      election_date: "2027-08-10",
    };
  }
  return getJson<CampaignRecord>(base(campaignId), "Failed to load campaign");
}
