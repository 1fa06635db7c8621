// The campaign record and the user's capabilities for the races screen and
// the setup card. The campaign shell offers both as contexts; until the
// screens read those, they load them here.
import { useCallback, useEffect, useState } from "react";
import { apiFetch, apiPath, isDemoCampaign, readJson } from "../api";

export interface CampaignAccess {
  campaign: CampaignFields | null;
  campaignLoaded: boolean;
  has: (capability: string) => boolean;
  capabilitiesLoaded: boolean;
  loadCampaign: () => Promise<CampaignFields>;
}

export interface CampaignFields {
  id: string;
  plan_tier?: string | null;
  party_account_id?: string | null;
  party_name?: string | null;
  field_module?: boolean | null;
  race_type?: string;
}

const DEMO_CAPABILITIES = [
  "campaign.read",
  "dashboard.view",
  "results.review",
  "field.read",
  "anomalies.triage",
  "conflicts.resolve",
  "export",
];

async function getCampaign(campaignId: string): Promise<CampaignFields> {
  if (isDemoCampaign(campaignId))
    return { id: "demo", plan_tier: "candidate", race_type: "president" };
  return readJson<CampaignFields>(
    await apiFetch(apiPath`/api/tallyvane/campaigns/${campaignId}`),
    "Failed to fetch campaign",
  );
}

async function getCapabilities(campaignId: string): Promise<string[]> {
  if (isDemoCampaign(campaignId)) return DEMO_CAPABILITIES;
  try {
    const answer = await apiFetch(apiPath`/api/tallyvane/campaigns/${campaignId}/me`);
    if (!answer.ok) return [];
    const body = (await answer.json()) as { capabilities?: unknown };
    return Array.isArray(body.capabilities)
      ? body.capabilities.filter((c) => typeof c === "string")
      : [];
  } catch {
    return [];
  }
}

export function useCampaignAccess(campaignId: string): CampaignAccess {
  const [campaign, setCampaign] = useState<CampaignFields | null>(null);
  const [campaignLoaded, setCampaignLoaded] = useState(false);
  const [capabilities, setCapabilities] = useState<Set<string> | null>(null);

  useEffect(() => {
    let open = true;
    setCampaign(null);
    setCampaignLoaded(false);
    setCapabilities(null);
    getCampaign(campaignId).then(
      (record) => open && (setCampaign(record), setCampaignLoaded(true)),
      () => open && setCampaignLoaded(true),
    );
    void getCapabilities(campaignId).then((list) => open && setCapabilities(new Set(list)));
    return () => {
      open = false;
    };
  }, [campaignId]);

  const has = useCallback(
    (capability: string) => capabilities?.has(capability) ?? false,
    [capabilities],
  );
  const loadCampaign = useCallback(() => getCampaign(campaignId), [campaignId]);
  return { campaign, campaignLoaded, has, capabilitiesLoaded: capabilities !== null, loadCampaign };
}
