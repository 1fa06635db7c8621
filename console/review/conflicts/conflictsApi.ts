// The conflicts view's operations on the service. The campaign "demo" reads
// fixed conflicts; deciding one still asks the service.
import { apiFetch, apiPath, isDemoCampaign, jsonRequest, readJson, withQuery } from "../../api";
import { DEMO_CONFLICT_STATS, demoConflictDetail, demoConflictList } from "./demoConflicts";
import type {
  AgentFilter,
  Conflict,
  ConflictDetail,
  ConflictStats,
  ConflictTab,
  DecisionAction,
} from "./records";

export const CONFLICT_LIST_LIMIT = 200;

const base = (campaignId: string) => apiPath`/api/tallyvane/campaigns/${campaignId}/conflicts`;

export async function listConflicts(
  campaignId: string,
  query: { status?: string; limit: number; offset?: number },
): Promise<Conflict[]> {
  const status = query.status && query.status !== "all" ? query.status : undefined;
  if (isDemoCampaign(campaignId)) return demoConflictList(status);
  const body = await readJson<{ conflicts?: Conflict[] }>(
    await apiFetch(
      withQuery(base(campaignId), [
        ["status", status],
        ["limit", query.limit],
        ["offset", query.offset],
      ]),
    ),
    "Failed to fetch conflicts",
  );
  return Array.isArray(body.conflicts) ? body.conflicts : [];
}

export async function getConflictStats(campaignId: string): Promise<ConflictStats> {
  if (isDemoCampaign(campaignId)) return { ...DEMO_CONFLICT_STATS };
  return readJson<ConflictStats>(
    await apiFetch(`${base(campaignId)}/stats`),
    "Failed to fetch conflict stats",
  );
}

export async function getConflictDetail(
  campaignId: string,
  conflictId: string,
): Promise<ConflictDetail> {
  if (isDemoCampaign(campaignId)) {
    const demo = await demoConflictDetail(conflictId);
    if (demo) return demo;
  }
  return readJson<ConflictDetail>(
    await apiFetch(apiPath`/api/tallyvane/campaigns/${campaignId}/conflicts/${conflictId}`),
    "Failed to fetch conflict",
  );
}

/** Records the decision with its note; answers the service's message, when it gives one. */
export async function resolveConflict(
  campaignId: string,
  conflictId: string,
  action: DecisionAction,
  resolution: string,
): Promise<string | undefined> {
  const body = await readJson<{ message?: unknown }>(
    await apiFetch(
      apiPath`/api/tallyvane/campaigns/${campaignId}/conflicts/${conflictId}/resolve`,
      jsonRequest("POST", { action, resolution: resolution.trim() }),
    ),
    "Failed to resolve conflict",
  );
  return typeof body.message === "string" && body.message ? body.message : undefined;
}

export function conflictsExportPath(
  campaignId: string,
  tab: ConflictTab,
  type: string,
  agent: AgentFilter,
): string {
  return withQuery(`${base(campaignId)}/export.csv`, [
    ["status", tab],
    ["type", type === "all" ? undefined : type],
    ["same_agent", agent === "all" ? undefined : agent === "same" ? "true" : "false"],
  ]);
}
