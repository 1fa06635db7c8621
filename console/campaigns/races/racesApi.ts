// Endpoint operations of the races screen: the campaign's races with their
// own candidate, and each race's ballot. The demonstration campaign's reads
// are answered from fixed data; its writes go to the server like any other.
import { apiFetch, apiPath, expectOk, isDemoCampaign, jsonRequest, readJson } from "../../api";

export interface Race {
  id: string;
  race_type: string;
  form_code: string;
  label: string;
  jurisdiction_type: string;
  candidate_name: string;
  party_name?: string | null;
  station_count: number;
}

export type CandidateSource = "owner" | "agent";

export interface Candidate {
  id: string;
  name: string;
  party?: string | null;
  color?: string | null;
  sort_order: number;
  source: CandidateSource | string;
}

export interface RaceList {
  races: Race[];
  count: number;
}

export interface CandidateList {
  candidates: Candidate[];
  count: number;
}

/** What is sent to change a race's own candidate. */
export interface RaceUpdate {
  candidate_name: string;
  party_name: string;
}

/** What is sent to add a ballot candidate; `party` only when not blank. */
export interface NewCandidate {
  name: string;
  party?: string;
}

/** What is sent to change a ballot candidate; `color` is "" for automatic. */
export interface CandidateUpdate {
  name: string;
  party: string;
  color: string;
}

export const DEMO_RACE_ID = "demo-race-president";

const DEMO_RACE: Race = {
  id: DEMO_RACE_ID,
  race_type: "president",
  form_code: "34A",
  label: "President",
  jurisdiction_type: "national",
  candidate_name: "Wanjiru Mfano",
  party_name: "Civic Path",
  station_count: 8,
};

const DEMO_BALLOT: Candidate[] = [
  { id: "demo-cand-1", name: "Wanjiru Mfano", party: "Civic Path", sort_order: 1, source: "owner" },
  {
    id: "demo-cand-2",
    name: "Baraka Mfano",
    party: "Future Forward",
    sort_order: 2,
    source: "owner",
  },
  { id: "demo-cand-3", name: "Imani Mfano", party: "Party A", sort_order: 3, source: "owner" },
];

function racesPath(campaignId: string): string {
  return apiPath`/api/tallyvane/campaigns/${campaignId}/races`;
}

function candidatesPath(campaignId: string, raceId: string): string {
  return apiPath`/api/tallyvane/campaigns/${campaignId}/races/${raceId}/candidates`;
}

export async function listRaces(campaignId: string): Promise<RaceList> {
  if (isDemoCampaign(campaignId)) return { races: [{ ...DEMO_RACE }], count: 1 };
  const body = await readJson<Partial<RaceList>>(
    await apiFetch(racesPath(campaignId)),
    "Failed to load races",
  );
  const races = Array.isArray(body.races) ? body.races : [];
  return { races, count: typeof body.count === "number" ? body.count : races.length };
}

export async function updateRace(
  campaignId: string,
  raceId: string,
  update: RaceUpdate,
): Promise<Race> {
  const answer = await apiFetch(
    apiPath`/api/tallyvane/campaigns/${campaignId}/races/${raceId}`,
    jsonRequest("PUT", update),
  );
  return readJson<Race>(answer, "Failed to update the race");
}

export async function listCandidates(campaignId: string, raceId: string): Promise<CandidateList> {
  if (isDemoCampaign(campaignId)) {
    const candidates =
      raceId === DEMO_RACE_ID ? DEMO_BALLOT.map((candidate) => ({ ...candidate })) : [];
    return { candidates, count: candidates.length };
  }
  const body = await readJson<Partial<CandidateList>>(
    await apiFetch(candidatesPath(campaignId, raceId)),
    "Failed to load candidates",
  );
  const candidates = Array.isArray(body.candidates) ? body.candidates : [];
  return { candidates, count: typeof body.count === "number" ? body.count : candidates.length };
}

export async function addCandidate(
  campaignId: string,
  raceId: string,
  candidate: NewCandidate,
): Promise<Candidate> {
  const answer = await apiFetch(candidatesPath(campaignId, raceId), jsonRequest("POST", candidate));
  return readJson<Candidate>(answer, "Failed to add candidate");
}

export async function updateCandidate(
  campaignId: string,
  raceId: string,
  candidateId: string,
  update: CandidateUpdate,
): Promise<void> {
  const answer = await apiFetch(
    apiPath`/api/tallyvane/campaigns/${campaignId}/races/${raceId}/candidates/${candidateId}`,
    jsonRequest("PUT", update),
  );
  await expectOk(answer, "Failed to update candidate");
}

export async function removeCandidate(
  campaignId: string,
  raceId: string,
  candidateId: string,
): Promise<void> {
  const answer = await apiFetch(
    apiPath`/api/tallyvane/campaigns/${campaignId}/races/${raceId}/candidates/${candidateId}`,
    { method: "DELETE" },
  );
  await expectOk(answer, "Failed to remove candidate");
}
