// React binding of the live dashboard feed: one feed per campaign, race and
// poll interval; a change of any of them stops the old feed and starts anew.
// The feed is made inside the effect, so a remount (StrictMode runs effects
// twice in development) gets a fresh feed instead of a stopped one.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";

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

export interface DashboardFeedHookOptions {
  raceId?: string | null;
  pollIntervalMs?: number;
  /** False opens nothing and yields no data (the caller reads another feed). */
  enabled?: boolean;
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

const IDLE: DashboardFeedState = { data: null, connected: false, error: null };

export function useDashboardFeed(
  campaignId: string,
  options: DashboardFeedHookOptions = {},
  deps?: DashboardFeedDeps,
): DashboardFeedResult {
  const raceId = options.raceId ?? null;
  const pollIntervalMs = options.pollIntervalMs ?? DEFAULT_POLL_INTERVAL_MS;
  const enabled = options.enabled ?? true;
  const [state, setState] = useState<DashboardFeedState>(() =>
    enabled ? DashboardFeed.initialState(campaignId) : IDLE,
  );
  const current = useRef<DashboardFeed | null>(null);

  useEffect(() => {
    if (!enabled) {
      setState(IDLE);
      return;
    }
    const feed = new DashboardFeed({ campaignId, raceId, pollIntervalMs }, deps ?? defaultDeps());
    current.current = feed;
    setState(feed.getState());
    const unsubscribe = feed.subscribe(setState);
    feed.start();
    return () => {
      unsubscribe();
      feed.stop();
      if (current.current === feed) current.current = null;
    };
  }, [enabled, campaignId, raceId, pollIntervalMs, deps]);

  const refresh = useCallback(async () => {
    await current.current?.refresh();
  }, []);
  return useMemo(() => ({ ...state, refresh }), [state, refresh]);
}
