// The results waiting for a reviewer: those needing a human review and those
// read cleanly but not yet confirmed, merged newest first.
import { useCallback, useEffect, useRef, useState } from "react";
import { listOcrResults, type OcrList, type OcrResult } from "../ocr";

export const QUEUE_STATUSES = ["manual_review", "completed"] as const;
export const QUEUE_PAGE_LIMIT = 100;

export type QueueState =
  | { kind: "loading" }
  | { kind: "error"; message: string }
  | { kind: "ready"; results: OcrResult[]; total: number };

const totalOf = (list: OcrList) => list.total ?? list.count ?? list.results.length;

/** Newest capture first; unreadable times last. */
export function newestFirst(results: readonly OcrResult[]): OcrResult[] {
  const time = (result: OcrResult) => {
    const value = Date.parse(result.created_at);
    return Number.isNaN(value) ? -Infinity : value;
  };
  return [...results].sort((a, b) => time(b) - time(a));
}

export function useReviewQueue(campaignId: string) {
  const [state, setState] = useState<QueueState>({ kind: "loading" });
  // Bumped by every load that finished, so the screen can act once per load.
  const [loadCount, setLoadCount] = useState(0);
  const serial = useRef(0);

  const load = useCallback(async () => {
    const mine = ++serial.current;
    setState((current) => (current.kind === "ready" ? current : { kind: "loading" }));
    try {
      const lists = await Promise.all(
        QUEUE_STATUSES.map((status) =>
          listOcrResults(campaignId, { status, limit: QUEUE_PAGE_LIMIT, offset: 0 }),
        ),
      );
      if (mine !== serial.current) return; // a newer load replaced this one
      const seen = new Set<string>();
      const merged = lists
        .flatMap((list) => list.results)
        .filter((result) => !seen.has(result.id) && Boolean(seen.add(result.id)));
      setState({
        kind: "ready",
        results: newestFirst(merged),
        total: lists.reduce((sum, list) => sum + totalOf(list), 0),
      });
    } catch (failure) {
      if (mine !== serial.current) return;
      setState({
        kind: "error",
        message: failure instanceof Error && failure.message ? failure.message : "Failed to load",
      });
    }
    setLoadCount((count) => count + 1);
  }, [campaignId]);

  useEffect(() => {
    void load();
  }, [load]);

  return { state, loadCount, reload: load };
}
