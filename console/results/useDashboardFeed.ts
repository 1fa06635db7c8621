// React binding of the live dashboard feed: one feed per campaign, race and
// poll interval; a change of any of them stops the old feed and starts anew.
import { useEffect, useMemo, useState } from "react";

import { getAccessToken } from "../api";
import { config } from "../platform";
import {
  DashboardFeed,
  DEFAULT_POLL_INTERVAL_MS,
  type DashboardFeedDeps,
  type DashboardFeedState,
} from "./feed";
import { configuredChanges } from "./realtimeChanges";
import { fetchDashboardSnapshot, type DashboardSnapshot } from "./snapshot";

export interface DashboardFeedResult {
  data: DashboardSnapshot | null;
  connected: boolean;
  error: string | null;
  refresh: () => Promise<void>;
}

function defaultDeps(): DashboardFeedDeps {
  return {
    fetchSnapshot: fetchDashboardSnapshot,
    getAccessToken,
    apiBaseUrl: config.apiBaseUrl,
    openEventSource: (url) => new EventSource(url),
    changes: configuredChanges(),
  };
}

export function useDashboardFeed(
  campaignId: string,
  options: { raceId?: string | null; pollIntervalMs?: number } = {},
  deps?: DashboardFeedDeps,
): DashboardFeedResult {
  const raceId = options.raceId ?? null;
  const pollIntervalMs = options.pollIntervalMs ?? DEFAULT_POLL_INTERVAL_MS;
  const feed = useMemo(
    () => new DashboardFeed({ campaignId, raceId, pollIntervalMs }, deps ?? defaultDeps()),
    [campaignId, raceId, pollIntervalMs, deps],
  );
  const [state, setState] = useState<DashboardFeedState>(() => feed.getState());
  useEffect(() => {
    setState(feed.getState());
    const unsubscribe = feed.subscribe(setState);
    feed.start();
    return () => {
      unsubscribe();
      feed.stop();
    };
  }, [feed]);
  return { ...state, refresh: feed.refresh };
}
