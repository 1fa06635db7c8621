// Endpoint operations of the setup card. The server decides which steps are
// done; the console only records which ones the campaign does not need.
import { apiFetch, apiPath, isDemoCampaign, jsonRequest, readJson } from "../../api";
import type { SetupChecklist } from "./checklist";

function normalised(body: Partial<SetupChecklist>): SetupChecklist {
  const setup = body.setup !== null && typeof body.setup === "object" ? body.setup : {};
  const skipped = Array.isArray(body.skipped)
    ? body.skipped.filter((key) => typeof key === "string")
    : [];
  return { setup, counts: body.counts ?? {}, skipped, hidden: body.hidden === true };
}

export async function loadSetupChecklist(campaignId: string): Promise<SetupChecklist> {
  if (isDemoCampaign(campaignId)) return { setup: {}, counts: {}, skipped: [], hidden: true };
  const answer = await apiFetch(apiPath`/api/tallyvane/campaigns/${campaignId}/setup-checklist`);
  return normalised(await readJson<Partial<SetupChecklist>>(answer, "Failed to load setup status"));
}

export async function saveSetupSkips(
  campaignId: string,
  skipped: readonly string[],
): Promise<SetupChecklist> {
  const answer = await apiFetch(
    apiPath`/api/tallyvane/campaigns/${campaignId}/setup-checklist/skips`,
    jsonRequest("PUT", { skipped }),
  );
  return normalised(await readJson<Partial<SetupChecklist>>(answer, "Failed to save"));
}
