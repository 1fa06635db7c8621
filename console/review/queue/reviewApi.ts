// The inbox's own operations: bulk decisions on OCR results, the tally
// recompute and the review-queue export address.
import {
  apiFetch,
  apiPath,
  failureFrom,
  isDemoCampaign,
  jsonBody,
  jsonRequest,
  withQuery,
} from "../../api";
import { DEMO_READ_ONLY_MESSAGE, OCRError } from "../ocr";

/** The service acts on at most this many results per bulk decision. */
export const BULK_LIMIT = 500;

export type BulkAction = "confirm" | "reject";

export interface BulkAnswer {
  updated: number;
  skipped: number;
  errors?: unknown[];
}

async function readLenient(answer: Response): Promise<Record<string, unknown>> {
  try {
    const parsed: unknown = JSON.parse(await answer.text());
    return parsed !== null && typeof parsed === "object" && !Array.isArray(parsed)
      ? (parsed as Record<string, unknown>)
      : {};
  } catch {
    return {};
  }
}

const countOf = (value: unknown) =>
  typeof value === "number" && Number.isFinite(value) ? value : 0;

/** Confirms or declines up to 500 results at once; rows already decided are skipped. */
export async function bulkReview(
  campaignId: string,
  ids: readonly string[],
  action: BulkAction,
  reason?: string,
): Promise<BulkAnswer> {
  if (isDemoCampaign(campaignId)) {
    throw new OCRError(DEMO_READ_ONLY_MESSAGE, "DEMO_READ_ONLY", 403);
  }
  const body: Record<string, unknown> = { ids: ids.slice(0, BULK_LIMIT), action };
  if (reason) body.reason = reason;
  const answer = await apiFetch(
    apiPath`/api/ocr/campaigns/${campaignId}/results/bulk`,
    jsonRequest("POST", body),
  );
  const read = await readLenient(answer);
  if (!answer.ok) {
    const message =
      typeof read.error === "string" && read.error
        ? read.error
        : `Bulk review failed (${answer.status})`;
    throw new OCRError(message, "BULK_FAILED", answer.status, read);
  }
  const result: BulkAnswer = { updated: countOf(read.updated), skipped: countOf(read.skipped) };
  if (Array.isArray(read.errors)) result.errors = read.errors;
  return result;
}

/** "3 confirmed · 2 skipped · 1 error": the notice after a bulk decision. */
export function bulkNotice(action: BulkAction, answer: BulkAnswer): string {
  let text = `${answer.updated} ${action === "confirm" ? "confirmed" : "declined"}`;
  if (answer.skipped > 0) text += ` · ${answer.skipped} skipped`;
  if (answer.errors && answer.errors.length > 0) {
    const count = answer.errors.length;
    text += ` · ${count} error${count === 1 ? "" : "s"}`;
  }
  return text;
}

/** Queues every station for recomputation from confirmed results; answers how many. */
export async function recomputeTallies(campaignId: string): Promise<number> {
  const answer = await apiFetch(apiPath`/api/tallyvane/campaigns/${campaignId}/tallies/recompute`, {
    method: "POST",
  });
  if (!answer.ok) throw await failureFrom(answer, "Failed to recompute tallies");
  const body = await jsonBody<{ enqueued?: number }>(answer, "Failed to recompute tallies");
  return countOf(body.enqueued);
}

export function recomputeMessage(enqueued: number): string {
  return `Recomputing ${enqueued} station${enqueued === 1 ? "" : "s"} from confirmed results - the dashboard count updates in ~5s.`;
}

export function reviewExportPath(campaignId: string, status?: string): string {
  return withQuery(apiPath`/api/tallyvane/campaigns/${campaignId}/review/export.csv`, [
    ["status", status],
  ]);
}
