// Data operations and rules of the submit screen: what it loads, which
// stations an agent may report, the vote rows and how a submission is built.
import { apiFetch, apiPath, failureFrom, readJson } from "../api";
import type { SubmissionPayload } from "../platform";
import type { UploadedPhoto } from "./photoUpload";

export interface SubmitCampaign {
  id?: string;
  name?: string;
  county_name?: string;
  race_type?: string;
  candidate_name?: string;
  candidate_party?: string;
}

export interface SubmitAgent {
  id: string;
  name: string;
  phone?: string;
  assigned_stations?: number[];
}

export interface SubmitRace {
  id: string;
  label: string;
  race_type?: string;
  candidate_name?: string;
  party_name?: string;
}

export interface SubmitStation {
  station_id: number;
  station_name?: string;
  station_code?: string;
  ward_name?: string;
  lat?: number | null;
  lng?: number | null;
  agent_id?: string;
  agent_name?: string;
}

export interface SubmitAssignment extends SubmitStation {
  agent_id: string;
  agent_name?: string;
}

export interface VoteRow {
  candidate_id: string;
  name: string;
  party: string;
  value: string;
  manual: boolean;
}

export interface SubmissionReply {
  station_id?: number;
  evidence_hash?: string;
  submitted_at?: string;
}

// Form names of the race types the console knows.
const FORM_NAMES: Record<string, string> = {
  president: "Form 34A",
  mp: "Form 35A",
  mca: "Form 36A",
  governor: "Form 37A",
  senator: "Form 38A",
  woman_rep: "Form 39A",
};

export function formNameFor(raceType: string | undefined): string {
  return (raceType && FORM_NAMES[raceType]) || "results form";
}

const campaignPath = (campaignId: string, tail = "") =>
  apiPath`/api/tallyvane/campaigns/${campaignId}` + tail;

export async function fetchCampaign(campaignId: string): Promise<SubmitCampaign> {
  return readJson<SubmitCampaign>(
    await apiFetch(campaignPath(campaignId)),
    "Failed to fetch campaign",
  );
}

/** A list read whose failure counts as an empty list. */
async function listOrEmpty<T>(path: string, member: string): Promise<T[]> {
  try {
    const answer = await apiFetch(path);
    if (!answer.ok) return [];
    const body = (await answer.json()) as unknown;
    if (Array.isArray(body)) return body as T[];
    const list = (body as Record<string, unknown> | null)?.[member];
    return Array.isArray(list) ? (list as T[]) : [];
  } catch {
    return [];
  }
}

export const fetchAgents = (campaignId: string) =>
  listOrEmpty<SubmitAgent>(campaignPath(campaignId, "/agents"), "agents");
export const fetchRaces = (campaignId: string) =>
  listOrEmpty<SubmitRace>(campaignPath(campaignId, "/races"), "races");

/** Stations and assignments; a failed station read leaves both empty. */
export async function fetchStationsAndAssignments(
  campaignId: string,
): Promise<{ stations: SubmitStation[]; assignments: SubmitAssignment[] }> {
  const stationsRead = apiFetch(campaignPath(campaignId, "/stations")).then(async (answer) => {
    if (!answer.ok) throw await failureFrom(answer, "Failed to load stations");
    const body = (await answer.json()) as unknown;
    if (Array.isArray(body)) return body as SubmitStation[];
    const list = (body as { stations?: unknown } | null)?.stations;
    return Array.isArray(list) ? (list as SubmitStation[]) : [];
  });
  const [stations, assignments] = await Promise.allSettled([
    stationsRead,
    listOrEmpty<SubmitAssignment>(campaignPath(campaignId, "/assignments"), "assignments"),
  ]);
  if (stations.status === "rejected") return { stations: [], assignments: [] };
  return {
    stations: stations.value,
    assignments: assignments.status === "fulfilled" ? assignments.value : [],
  };
}

/** The stations the chosen agent may report. */
export function stationsForAgent(
  agent: SubmitAgent | undefined,
  stations: SubmitStation[],
  assignments: SubmitAssignment[],
): SubmitStation[] {
  if (!agent) return stations;
  const assigned = (agent.assigned_stations ?? []).map(Number);
  if (assigned.length === 0) return [];
  const own = assignments
    .filter((a) => a.agent_id === agent.id && assigned.includes(Number(a.station_id)))
    .map((a) => ({
      station_id: Number(a.station_id),
      station_name: a.station_name,
      station_code: a.station_code,
      ward_name: a.ward_name,
      lat: a.lat,
      lng: a.lng,
      agent_id: agent.id,
      agent_name: agent.name,
    }));
  if (own.length > 0) return own;
  return stations.filter((s) => assigned.includes(Number(s.station_id)));
}

/** The single fixed row of a candidate. */
export function candidateRow(
  candidateName: string | undefined,
  party: string | undefined,
): VoteRow {
  const name = candidateName?.trim() || "Campaign candidate";
  return { candidate_id: name, name, party: party ?? "", value: "", manual: false };
}

export const digitsOnly = (text: string) => text.replace(/[^0-9]/g, "");

export function rowKey(row: VoteRow): string {
  return row.manual ? row.name.trim() : row.candidate_id.trim() || row.name.trim();
}

export function voteTotal(rows: VoteRow[], rejected: string): number {
  return (
    rows.reduce((sum, row) => sum + (parseInt(row.value, 10) || 0), 0) +
    (parseInt(rejected, 10) || 0)
  );
}

export type FormDataResult =
  { ok: true; formData: Record<string, number> } | { ok: false; message: string };

/** Votes per candidate key from the rows with a value, plus rejected ballots. */
export function buildFormData(rows: VoteRow[], rejected: string): FormDataResult {
  const formData: Record<string, number> = {};
  for (const row of rows) {
    if (row.value === "") continue;
    const key = rowKey(row);
    if (!key) return { ok: false, message: "Enter a candidate name for every vote row." };
    if (key in formData)
      return { ok: false, message: "Candidate names must be unique before submitting." };
    formData[key] = parseInt(row.value, 10);
  }
  if (rejected !== "") formData.rejected = parseInt(rejected, 10);
  return { ok: true, formData };
}

/** The direct submission; fails with the service's error text. */
export async function submitDirect(
  campaignId: string,
  payload: SubmissionPayload,
  clientId: string,
  photo: UploadedPhoto,
): Promise<SubmissionReply> {
  const body: Record<string, unknown> = {
    agent_id: payload.agent_id,
    station_id: payload.station_id,
  };
  if (payload.campaign_race_id) body.campaign_race_id = payload.campaign_race_id;
  Object.assign(body, {
    form_data: payload.form_data,
    photo_url: photo.public_url || photo.object_key || null,
    gps_lat: payload.gps_lat,
    gps_lng: payload.gps_lng,
    client_id: clientId,
    queued_at: payload.queued_at,
  });
  const answer = await apiFetch(campaignPath(campaignId, "/submissions"), {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  return readJson<SubmissionReply>(answer, "Failed to submit Form 34A", { withStatus: true });
}

/**
 * Whether a failed direct submission is the service refusing the form itself
 * (it would refuse it again from the outbox), rather than a failure worth
 * retrying: no answer, a server fault, a time-out, too many requests, or an
 * expired sign-in that the next session renews.
 */
export function isRefusal(failure: unknown): boolean {
  const status = (failure as { status?: unknown } | null)?.status;
  if (typeof status !== "number") return false;
  return status >= 400 && status < 500 && status !== 401 && status !== 408 && status !== 429;
}
