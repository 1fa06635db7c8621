// The queue view model of one campaign: its queued records, whether the first
// read has finished, their summary, the sync state and a forced run.
import { useCallback, useEffect, useMemo, useState } from "react";
import type { QueuedSubmission } from "../platform";
import { outbox as defaultOutbox, type SubmissionOutbox } from "./outbox";
import { summarize, type OutboxSummary } from "./queueText";
import {
  syncEngine as defaultEngine,
  type SyncEngine,
  type SyncRunResult,
  type SyncState,
} from "./syncEngine";

export interface OutboxQueue {
  items: QueuedSubmission[];
  /** The signed-in account, whose forms this device may send. */
  account: string | null;
  loaded: boolean;
  summary: OutboxSummary;
  syncState: SyncState;
  syncNow: () => Promise<SyncRunResult>;
}

export interface OutboxWiring {
  outbox?: SubmissionOutbox;
  engine?: SyncEngine;
}

export function useOutboxQueue(
  campaignId: string,
  { outbox = defaultOutbox, engine = defaultEngine }: OutboxWiring = {},
): OutboxQueue {
  const [items, setItems] = useState<QueuedSubmission[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [syncState, setSyncState] = useState<SyncState>(() => engine.getSyncState());

  useEffect(() => {
    let live = true;
    setLoaded(false);
    const read = async (first: boolean) => {
      try {
        const list = await outbox.listQueuedSubmissions(campaignId);
        if (live) setItems(list);
      } catch {
        // Read failures leave the list as it was.
      }
      if (first && live) setLoaded(true);
    };
    void read(true);
    const unsubscribe = outbox.subscribeOutbox(() => void read(false));
    return () => {
      live = false;
      unsubscribe();
    };
  }, [campaignId, outbox]);

  useEffect(() => engine.subscribeSyncState(setSyncState), [engine]);

  const account = engine.getAccount();
  const summary = useMemo(() => summarize(items, account), [items, account]);
  const syncNow = useCallback(
    () => engine.runSync(campaignId, { force: true }),
    [engine, campaignId],
  );
  return { items, account, loaded, summary, syncState, syncNow };
}
