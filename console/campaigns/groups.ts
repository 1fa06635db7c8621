// How the campaign list is arranged: party slates grouped from the list, and
// which groups fall into the "Parties" and "Individual campaigns" sections.
import type { Campaign, Party } from "./campaign";

export type CampaignGroup =
  | { kind: "single"; campaign: Campaign }
  | { kind: "slate"; partyId: string; partyName: string; campaigns: Campaign[] };

/** Groups in list order; a slate takes the position of its first member. */
export function groupCampaigns(campaigns: readonly Campaign[]): CampaignGroup[] {
  const groups: CampaignGroup[] = [];
  const slates = new Map<string, Extract<CampaignGroup, { kind: "slate" }>>();
  for (const campaign of campaigns) {
    const partyId = campaign.party_account_id;
    if (!partyId) {
      groups.push({ kind: "single", campaign });
      continue;
    }
    const slate = slates.get(partyId);
    if (slate) {
      slate.campaigns.push(campaign);
    } else {
      const created = {
        kind: "slate" as const,
        partyId,
        partyName: campaign.party_name || "Party slate",
        campaigns: [campaign],
      };
      slates.set(partyId, created);
      groups.push(created);
    }
  }
  return groups;
}

export interface WorkspaceSections {
  /** Known parties plus party-tier campaigns that belong to no party. */
  partyCount: number;
  orphanPartyCampaigns: Campaign[];
  individualEntries: CampaignGroup[];
  showParties: boolean;
}

export function workspaceSections(
  campaigns: readonly Campaign[],
  parties: readonly Party[],
  partyFlag: boolean,
): WorkspaceSections {
  const orphanPartyCampaigns = campaigns.filter(
    (campaign) => !campaign.party_account_id && campaign.plan_tier === "party",
  );
  const partyCount = parties.length + orphanPartyCampaigns.length;
  const known = new Set(parties.map((party) => party.id));
  const individualEntries = groupCampaigns(campaigns).filter((group) =>
    group.kind === "single" ? group.campaign.plan_tier !== "party" : !known.has(group.partyId),
  );
  return {
    partyCount,
    orphanPartyCampaigns,
    individualEntries,
    showParties: partyCount > 0 || partyFlag,
  };
}

/** "<n> race" or "<n> races". */
export function raceCount(count: number): string {
  return `${count} ${count === 1 ? "race" : "races"}`;
}
