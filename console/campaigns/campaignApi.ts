// The campaign list's and the shell's reads: campaigns, parties, lead prefill,
// the multi-race flag, the caller's membership and the notifications.
import {
  MfaRequiredError,
  apiFetch,
  apiPath,
  evaluateFlag,
  isDemoCampaign,
  jsonBody,
  readJson,
  withQuery,
} from "../api";
import { DEMO_CAMPAIGN, type Campaign, type Party } from "./campaign";

export interface CampaignList {
  campaigns: Campaign[];
  count: number;
}

async function bodyCode(answer: Response): Promise<unknown> {
  try {
    const body: unknown = await answer.clone().json();
    return body !== null && typeof body === "object"
      ? (body as { code?: unknown }).code
      : undefined;
  } catch {
    return undefined;
  }
}

/** Every campaign the caller reaches; 401/403 (other than the two-factor refusal) is an empty list. */
export async function listCampaigns(): Promise<CampaignList> {
  let answer: Response;
  try {
    answer = await apiFetch("/api/tallyvane/campaigns");
  } catch {
    throw new Error("Failed to fetch campaigns");
  }
  if (answer.status === 401 || answer.status === 403) {
    if (answer.status === 403 && (await bodyCode(answer)) === "mfa_required") {
      throw new MfaRequiredError();
    }
    return { campaigns: [], count: 0 };
  }
  if (!answer.ok) throw new Error("Failed to fetch campaigns");
  const body = await jsonBody<Partial<CampaignList>>(answer, "Failed to fetch campaigns");
  const campaigns = Array.isArray(body.campaigns) ? body.campaigns : [];
  return { campaigns, count: typeof body.count === "number" ? body.count : campaigns.length };
}

export async function getCampaign(campaignId: string): Promise<Campaign> {
  if (isDemoCampaign(campaignId)) return DEMO_CAMPAIGN;
  return readJson<Campaign>(
    await apiFetch(apiPath`/api/tallyvane/campaigns/${campaignId}`),
    "Failed to fetch campaign",
  );
}

/** Whether a sign-up lead waits for this account; any failure counts as none. */
export async function leadPrefillFound(): Promise<boolean> {
  try {
    const answer = await apiFetch("/api/tallyvane/campaigns/lead-prefill");
    if (!answer.ok) return false;
    const body = (await answer.json()) as { found?: unknown };
    return body.found === true;
  } catch {
    return false;
  }
}

export async function listParties(): Promise<Party[]> {
  const answer = await apiFetch("/api/tallyvane/parties");
  if (answer.status === 401 || answer.status === 403) return [];
  const body = await readJson<{ parties?: Party[] }>(answer, "Failed to fetch parties", {
    withStatus: true,
  });
  return Array.isArray(body.parties) ? body.parties : [];
}

export const PARTY_FLAG = "party_multirace_enabled";

export async function partyFlagEnabled(): Promise<boolean> {
  const body = await evaluateFlag<{ enabled?: unknown }>(PARTY_FLAG);
  return body.enabled === true;
}

export interface Membership {
  role: string;
  capabilities: string[];
}

export const EMPTY_MEMBERSHIP: Membership = { role: "", capabilities: [] };

export const DEMO_MEMBERSHIP: Membership = {
  role: "campaign_admin",
  capabilities: [
    "campaign.read",
    "dashboard.view",
    "results.review",
    "field.read",
    "anomalies.triage",
    "conflicts.resolve",
    "export",
  ],
};

/** The caller's role and capabilities; a failure or refusal is the empty membership. */
export async function getMembership(campaignId: string): Promise<Membership> {
  if (isDemoCampaign(campaignId)) return DEMO_MEMBERSHIP;
  try {
    const answer = await apiFetch(apiPath`/api/tallyvane/campaigns/${campaignId}/me`);
    if (!answer.ok) return EMPTY_MEMBERSHIP;
    const body = (await answer.json()) as { role?: unknown; capabilities?: unknown };
    return {
      role: typeof body.role === "string" ? body.role : "",
      capabilities: Array.isArray(body.capabilities)
        ? body.capabilities.filter((item): item is string => typeof item === "string")
        : [],
    };
  } catch {
    return EMPTY_MEMBERSHIP;
  }
}

export interface CampaignNotification {
  id: string;
  type: string;
  title: string;
  body?: string;
  created_at: string;
}

/** How many notifications arrived after `since` (all of them without it). */
export async function countNotifications(
  campaignId: string,
  since: string | null,
): Promise<number> {
  if (isDemoCampaign(campaignId)) return 0;
  const path = withQuery(apiPath`/api/tallyvane/campaigns/${campaignId}/notifications`, [
    ["count", "only"],
    ["since", since],
  ]);
  const answer = await apiFetch(path);
  const body = await readJson<{ count?: unknown }>(answer, "Failed to count notifications");
  return typeof body.count === "number" ? body.count : 0;
}

export async function listNotifications(campaignId: string): Promise<CampaignNotification[]> {
  if (isDemoCampaign(campaignId)) return [];
  const answer = await apiFetch(apiPath`/api/tallyvane/campaigns/${campaignId}/notifications?`);
  const body = await readJson<{ notifications?: CampaignNotification[] }>(
    answer,
    "Failed to fetch notifications",
  );
  return Array.isArray(body.notifications) ? body.notifications : [];
}
