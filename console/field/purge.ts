// Local data purge at sign-out: offline mutation records, review drafts and
// cached responses. The outbox (queued submissions and photos) and the
// sync-session keys stay. Loaded on first use, as its own chunk.
import { clearCachedResponses } from "../api";
import { createLocalStoreOpener } from "../platform";

const openStore = createLocalStoreOpener();

/**
 * Purges everything it covers, or one campaign's part, and returns how many
 * mutation records had not reached the service yet. Never fails.
 */
export async function purgeLocalData(campaignId?: string): Promise<number> {
  let discarded = 0;
  try {
    const db = await openStore();
    if (db !== "unavailable") {
      const all = await db.getAll("mutations");
      const covered =
        campaignId === undefined ? all : all.filter((record) => record.campaign_id === campaignId);
      discarded = covered.filter((record) => record.status !== "synced").length;
      const tx = db.transaction(["mutations", "review_drafts"], "readwrite");
      if (campaignId === undefined) {
        await Promise.all([
          tx.objectStore("mutations").clear(),
          tx.objectStore("review_drafts").clear(),
        ]);
      } else {
        for (const record of covered) await tx.objectStore("mutations").delete(record.client_id);
      }
      await tx.done;
    }
  } catch {
    // the count made so far is still reported
  }
  await clearCachedResponses(campaignId).catch(() => undefined);
  return discarded;
}
