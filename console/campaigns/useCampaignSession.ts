// What opening a campaign starts: the campaign read (with the closed-campaign
// purge), the cache warm-up, and the membership with its one retry.
import { useEffect, useMemo, useState } from "react";
import { apiFetch, isDemoCampaign, purgeCampaign, warmUpPaths } from "../api";
import { isClosed, type Campaign } from "./campaign";
import { getCampaign, getMembership, type Membership } from "./campaignApi";
import {
  NO_CAPABILITIES,
  capabilityValue,
  type CampaignContextValue,
  type CapabilityContextValue,
} from "./contexts";

export const MEMBERSHIP_RETRY_MS = 1500;

const isEmpty = (membership: Membership) =>
  membership.role === "" && membership.capabilities.length === 0;

/** The membership, asked once more after 1500 ms when the first answer is empty. */
export async function loadMembership(
  campaignId: string,
  wait: (ms: number) => Promise<void> = (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  stillWanted: () => boolean = () => true,
): Promise<Membership> {
  const first = await getMembership(campaignId);
  if (!isEmpty(first) || !stillWanted()) return first;
  await wait(MEMBERSHIP_RETRY_MS);
  if (!stillWanted()) return first;
  return getMembership(campaignId);
}

/** Fills the response cache with the campaign's reference reads; answers are discarded. */
export function warmUpCache(campaignId: string): void {
  if (isDemoCampaign(campaignId)) return;
  if (typeof navigator !== "undefined" && navigator.onLine === false) return;
  for (const path of warmUpPaths(campaignId)) {
    void apiFetch(path)
      .then((answer) => answer.body?.cancel())
      .catch(() => undefined);
  }
}

export interface CampaignSession {
  campaignValue: CampaignContextValue;
  capabilityValue: CapabilityContextValue;
}

export function useCampaignSession(campaignId: string): CampaignSession {
  const [campaignState, setCampaignState] = useState<{
    id: string;
    campaign: Campaign | null;
    loaded: boolean;
  }>({ id: campaignId, campaign: null, loaded: false });
  const [capabilities, setCapabilities] = useState<{ id: string; value: CapabilityContextValue }>({
    id: campaignId,
    value: NO_CAPABILITIES,
  });

  useEffect(() => {
    let wanted = true;
    setCampaignState({ id: campaignId, campaign: null, loaded: false });
    setCapabilities({ id: campaignId, value: NO_CAPABILITIES });
    getCampaign(campaignId).then(
      (campaign) => {
        if (!wanted) return;
        setCampaignState({ id: campaignId, campaign, loaded: true });
        if (isClosed(campaign)) void purgeCampaign(campaignId);
      },
      () => wanted && setCampaignState({ id: campaignId, campaign: null, loaded: true }),
    );
    warmUpCache(campaignId);
    void loadMembership(campaignId, undefined, () => wanted).then((membership) => {
      if (!wanted) return;
      setCapabilities({
        id: campaignId,
        value: capabilityValue(membership.role, membership.capabilities, true),
      });
    });
    return () => {
      wanted = false;
    };
  }, [campaignId]);

  // An answer for an earlier campaign is never shown for this one.
  const current = campaignState.id === campaignId;
  const campaign = current ? campaignState.campaign : null;
  const loaded = current && campaignState.loaded;
  const campaignValue = useMemo<CampaignContextValue>(
    () => ({ campaign, loaded, campaignId }),
    [campaign, loaded, campaignId],
  );
  return {
    campaignValue,
    capabilityValue: capabilities.id === campaignId ? capabilities.value : NO_CAPABILITIES,
  };
}
