// The incidents screen's operations on the service. There is no fixed data
// for the demonstration campaign: it asks the service like any other.
import { apiFetch, apiPath, failureFrom, jsonRequest, readJson, withQuery } from "../../api";
import type { Incident, IncidentStatus, Severity, StatusCounts } from "./records";

export const LIST_LIMIT = 200;

export interface IncidentList {
  incidents: Incident[];
  statusCounts: StatusCounts;
}

const incidentsPath = (campaignId: string) =>
  apiPath`/api/tallyvane/campaigns/${campaignId}/incidents`;

/** The incidents with any of `statuses` (every incident when empty), newest first. */
export async function listIncidents(
  campaignId: string,
  statuses: readonly IncidentStatus[],
): Promise<IncidentList> {
  const path = withQuery(incidentsPath(campaignId), [
    ["status", statuses.length > 0 ? statuses.join(",") : null],
    ["limit", String(LIST_LIMIT)],
  ]);
  const body = await readJson<{ incidents?: Incident[]; status_counts?: StatusCounts }>(
    await apiFetch(path),
    "Failed to fetch incidents",
  );
  return { incidents: body.incidents ?? [], statusCounts: body.status_counts ?? {} };
}

export interface IncidentChange {
  status: IncidentStatus;
  severity?: Severity;
}

/** Sets an incident's status (and severity, when given); fails with the HTTP status. */
export async function updateIncident(
  campaignId: string,
  incidentId: string,
  change: IncidentChange,
): Promise<void> {
  const answer = await apiFetch(
    apiPath`/api/tallyvane/campaigns/${campaignId}/incidents/${incidentId}`,
    jsonRequest("PATCH", change),
  );
  if (!answer.ok) {
    throw await failureFrom(answer, "Failed to update incident", { withStatus: true });
  }
  await answer.text();
}
