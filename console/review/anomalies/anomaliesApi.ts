// The anomalies view's operations. Failures carry the HTTP status in brackets
// and no server text: the view reads the status to choose its message. The
// campaign "demo" reads fixed alerts; acknowledging and resolving still ask
// the service.
import { apiFetch, apiPath, isDemoCampaign, jsonBody, jsonRequest, withQuery } from "../../api";
import { DEMO_ALERTS, DEMO_ANOMALY_SUMMARY } from "./demoAnomalies";
import type { AlertTab, AnomalyAlert, AnomalySummary } from "./records";

export const ALERT_LIST_LIMIT = 100;

export interface AlertQuery {
  severity?: string;
  type?: string;
  resolved?: boolean;
  station_id?: number;
  limit?: number;
  offset?: number;
}

const base = (campaignId: string) => apiPath`/api/tallyvane/campaigns/${campaignId}/anomalies`;

async function expect(answer: Response, message: string): Promise<void> {
  if (!answer.ok) {
    await answer.text().catch(() => "");
    throw new Error(`${message} (${answer.status})`);
  }
}

export async function listAlerts(
  campaignId: string,
  query: AlertQuery = {},
): Promise<AnomalyAlert[]> {
  if (isDemoCampaign(campaignId)) {
    return DEMO_ALERTS.filter(
      (alert) =>
        (!query.severity || alert.severity === query.severity) &&
        (!query.type || alert.alert_type === query.type) &&
        (query.resolved === undefined || alert.resolved === query.resolved) &&
        (query.station_id === undefined || alert.station_id === query.station_id),
    );
  }
  const answer = await apiFetch(
    withQuery(base(campaignId), [
      ["severity", query.severity],
      ["type", query.type],
      ["resolved", query.resolved],
      ["station_id", query.station_id],
      ["limit", query.limit || undefined],
      ["offset", query.offset || undefined],
    ]),
  );
  await expect(answer, "Failed to load alerts");
  const body = await jsonBody<{ alerts?: AnomalyAlert[] }>(
    answer,
    `Failed to load alerts (${answer.status})`,
  );
  return Array.isArray(body.alerts) ? body.alerts : [];
}

export async function getAnomalySummary(campaignId: string): Promise<AnomalySummary> {
  if (isDemoCampaign(campaignId)) return structuredClone(DEMO_ANOMALY_SUMMARY);
  const answer = await apiFetch(`${base(campaignId)}/summary`);
  await expect(answer, "Failed to load summary");
  const body = await jsonBody<Partial<AnomalySummary>>(
    answer,
    `Failed to load summary (${answer.status})`,
  );
  return {
    total: body.total ?? 0,
    unresolved: body.unresolved ?? 0,
    by_severity: body.by_severity ?? {},
    by_type: body.by_type ?? {},
  };
}

export async function acknowledgeAlert(campaignId: string, alertId: string): Promise<void> {
  const answer = await apiFetch(
    apiPath`/api/tallyvane/campaigns/${campaignId}/anomalies/${alertId}/acknowledge`,
    { method: "POST" },
  );
  await expect(answer, "Failed to acknowledge");
  await answer.text();
}

export async function resolveAlert(
  campaignId: string,
  alertId: string,
  notes: string,
): Promise<void> {
  const answer = await apiFetch(
    apiPath`/api/tallyvane/campaigns/${campaignId}/anomalies/${alertId}/resolve`,
    jsonRequest("POST", { notes: notes.trim() }),
  );
  await expect(answer, "Failed to resolve");
  await answer.text();
}

export function alertsExportPath(
  campaignId: string,
  tab: AlertTab,
  severity: string,
  type: string,
): string {
  return withQuery(`${base(campaignId)}/export.csv`, [
    ["resolved", tab === "unresolved" ? "false" : tab === "resolved" ? "true" : undefined],
    ["severity", severity || undefined],
    ["type", type || undefined],
  ]);
}
