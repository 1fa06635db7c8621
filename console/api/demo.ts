/** The built-in demonstration campaign, answered from fixed data where an operation has a demonstration answer. */
export const DEMO_CAMPAIGN_ID = "demo";

export function isDemoCampaign(campaignId: string): boolean {
  return campaignId === DEMO_CAMPAIGN_ID;
}
