// The live dashboard feed: keeps one campaign's snapshot current from four
// sources: one fetch at start, the server's event stream of whole snapshots,
// the realtime change subscription (which schedules refetches), and a poll
// that starts at the first stream error and runs until the feed stops.
import { apiPath, isDemoCampaign, withQuery } from "../api";
import { demoSnapshot, normaliseSnapshot, type DashboardSnapshot } from "./snapshot";

export const STREAM_ERROR_LIMIT = 4;
export const STREAM_MAX_AGE_MS = 45_000;
export const REFETCH_DELAY_MS = 1_500;
export const DEFAULT_POLL_INTERVAL_MS = 10_000;
export const FETCH_FAILED_MESSAGE = "Failed to load dashboard data";

/**
 * The moment a snapshot describes: its newest tally update or alert; null when
 * it carries neither (then only arrival order tells old from new).
 */
export function snapshotTime(snapshot: DashboardSnapshot): number | null {
  let newest: number | null = null;
  const stamps = [
    ...snapshot.county_tallies.map((tally) => tally.updated_at),
    ...snapshot.recent_alerts.map((alert) => alert.created_at),
  ];
  for (const stamp of stamps) {
    const at = Date.parse(stamp);
    if (Number.isFinite(at) && (newest === null || at > newest)) newest = at;
  }
  return newest;
}

export interface DashboardFeedState {
  data: DashboardSnapshot | null;
  connected: boolean;
  error: string | null;
}

/** The part of an EventSource the feed uses. */
export interface FeedEventSource {
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: Event) => void) | null;
  close(): void;
}

/** A change subscription on the realtime service; resolves nothing, fails silently. */
export interface ChangeSubscriber {
  subscribe(channelName: string, campaignId: string, onChange: () => void): () => void;
}

export interface DashboardFeedOptions {
  campaignId: string;
  raceId?: string | null;
  pollIntervalMs?: number;
}

export interface DashboardFeedDeps {
  fetchSnapshot(campaignId: string, raceId?: string | null): Promise<DashboardSnapshot>;
  /** The current access token (refreshed when close to expiry); null without a session. */
  getAccessToken(): Promise<string | null>;
  apiBaseUrl: string;
  openEventSource(url: string): FeedEventSource;
  /** Absent when the build configures no realtime service. */
  changes?: ChangeSubscriber;
  now?: () => number;
  randomId?: () => string;
}

/** The stream address: the API base, the path, then access_token and race, each only when present. */
export function streamUrl(
  apiBaseUrl: string,
  campaignId: string,
  token: string | null,
  raceId?: string | null,
): string {
  const path = apiPath`/api/tallyvane/campaigns/${campaignId}/dashboard/stream`;
  return (
    apiBaseUrl.replace(/\/$/, "") +
    withQuery(path, [
      ["access_token", token],
      ["race", raceId],
    ])
  );
}

/** A random UUID, or a random base-36 text where UUIDs are unavailable. */
export function randomChannelSuffix(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") {
    return crypto.randomUUID();
  }
  return Math.random().toString(36).slice(2);
}

export class DashboardFeed {
  private state: DashboardFeedState;
  private readonly listeners = new Set<(state: DashboardFeedState) => void>();
  private stopped = false;
  private started = false;
  private source: FeedEventSource | null = null;
  private attemptStartedAt = 0;
  private consecutiveErrors = 0;
  private streamEnded = false;
  private pollTimer: ReturnType<typeof setInterval> | null = null;
  private refetchTimer: ReturnType<typeof setTimeout> | null = null;
  private unsubscribeChanges: (() => void) | null = null;
  /** The fetch now out, if any: never more than one at a time. */
  private inFlight: Promise<void> | null = null;
  /** Set when a refresh is asked for while a fetch is out: one more follows it. */
  private fetchAgain = false;
  /** Counts pushed snapshots taken, so a fetch can tell one arrived while it was out. */
  private pushesTaken = 0;

  constructor(
    private readonly options: DashboardFeedOptions,
    private readonly deps: DashboardFeedDeps,
  ) {
    this.state = DashboardFeed.initialState(options.campaignId);
  }

  /** What a feed holds before it starts: fixed for the demo campaign, else nothing yet. */
  static initialState(campaignId: string): DashboardFeedState {
    return isDemoCampaign(campaignId)
      ? { data: demoSnapshot(), connected: true, error: null }
      : { data: null, connected: false, error: null };
  }

  getState(): DashboardFeedState {
    return this.state;
  }

  subscribe(listener: (state: DashboardFeedState) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /**
   * Fetches the snapshot; the operation handed to screens. While a fetch is
   * out no second one starts: the call waits for it, and one more fetch
   * follows so that what was asked for after the first began is still seen.
   */
  refresh = (): Promise<void> => {
    if (isDemoCampaign(this.options.campaignId)) {
      this.set({ data: demoSnapshot(), connected: true, error: null });
      return Promise.resolve();
    }
    if (this.inFlight) {
      this.fetchAgain = true;
      return this.inFlight;
    }
    const run = this.fetchUntilSettled().finally(() => {
      if (this.inFlight === run) this.inFlight = null;
    });
    this.inFlight = run;
    return run;
  };

  private async fetchUntilSettled(): Promise<void> {
    do {
      this.fetchAgain = false;
      const pushesBefore = this.pushesTaken;
      try {
        const data = await this.deps.fetchSnapshot(this.options.campaignId, this.options.raceId);
        if (this.stopped) return;
        this.takeFetched(data, this.pushesTaken !== pushesBefore);
      } catch {
        if (this.stopped) return;
        this.set({ error: FETCH_FAILED_MESSAGE });
      }
    } while (this.fetchAgain && !this.stopped);
  }

  /**
   * A fetched snapshot replaces the current one unless it is older. When a
   * pushed snapshot arrived while the fetch was out, the answer may predate
   * it, so then it must be plainly newer to win.
   */
  private takeFetched(data: DashboardSnapshot, pushedMeanwhile: boolean): void {
    const current = this.state.data;
    const incomingAt = snapshotTime(data);
    const currentAt = current ? snapshotTime(current) : null;
    const comparable = current !== null && incomingAt !== null && currentAt !== null;
    const newer = pushedMeanwhile
      ? comparable && incomingAt > currentAt
      : !comparable || incomingAt >= currentAt;
    this.set(newer ? { data, error: null } : { error: null });
  }

  /** A pushed snapshot is taken unless it is plainly older than what is shown. */
  private takePushed(data: DashboardSnapshot): void {
    const current = this.state.data;
    const incomingAt = snapshotTime(data);
    const currentAt = current ? snapshotTime(current) : null;
    const older = incomingAt !== null && currentAt !== null && incomingAt < currentAt;
    this.pushesTaken += 1;
    this.set(older ? { connected: true, error: null } : { data, connected: true, error: null });
  }

  start(): void {
    if (this.started || this.stopped || isDemoCampaign(this.options.campaignId)) return;
    this.started = true;
    void this.refresh();
    void this.connect();
    this.unsubscribeChanges =
      this.deps.changes?.subscribe(
        `tallyvane-${this.options.campaignId}-${(this.deps.randomId ?? randomChannelSuffix)()}`,
        this.options.campaignId,
        () => this.scheduleRefetch(),
      ) ?? null;
  }

  stop(): void {
    if (this.stopped) return;
    this.stopped = true;
    if (this.refetchTimer !== null) clearTimeout(this.refetchTimer);
    this.refetchTimer = null;
    this.source?.close();
    this.source = null;
    this.unsubscribeChanges?.();
    this.unsubscribeChanges = null;
    if (this.pollTimer !== null) clearInterval(this.pollTimer);
    this.pollTimer = null;
  }

  private now(): number {
    return (this.deps.now ?? Date.now)();
  }

  private set(patch: Partial<DashboardFeedState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of this.listeners) listener(this.state);
  }

  private scheduleRefetch(): void {
    if (this.stopped || this.refetchTimer !== null) return;
    this.refetchTimer = setTimeout(() => {
      this.refetchTimer = null;
      if (!this.stopped) void this.refresh();
    }, REFETCH_DELAY_MS);
  }

  private startPolling(): void {
    if (this.pollTimer !== null || this.stopped) return;
    this.pollTimer = setInterval(() => {
      // A tick while the last fetch is still out adds nothing.
      if (this.inFlight === null) void this.refresh();
    }, this.options.pollIntervalMs ?? DEFAULT_POLL_INTERVAL_MS);
  }

  /** One connection attempt, with a token obtained just before it. */
  private async connect(): Promise<void> {
    let token: string | null;
    try {
      token = await this.deps.getAccessToken();
    } catch {
      return; // no stream, no reported error: the fetch and the change feed carry on
    }
    if (this.stopped) return;
    this.attemptStartedAt = this.now();
    const source = this.deps.openEventSource(
      streamUrl(this.deps.apiBaseUrl, this.options.campaignId, token, this.options.raceId),
    );
    this.source = source;
    source.onmessage = (event) => {
      if (this.stopped || this.source !== source) return;
      this.consecutiveErrors = 0;
      let message: unknown;
      try {
        message = JSON.parse(String(event.data));
      } catch {
        return;
      }
      const body = message as { type?: unknown; payload?: unknown } | null;
      if (body && body.type === "snapshot" && body.payload !== undefined && body.payload !== null) {
        this.takePushed(normaliseSnapshot(body.payload));
      }
    };
    source.onerror = () => {
      if (this.stopped || this.source !== source || this.streamEnded) return;
      this.set({ connected: false });
      this.startPolling();
      this.consecutiveErrors += 1;
      if (this.consecutiveErrors >= STREAM_ERROR_LIMIT) {
        this.streamEnded = true;
        source.close();
        this.source = null;
        return;
      }
      if (this.now() - this.attemptStartedAt >= STREAM_MAX_AGE_MS) {
        source.close();
        this.source = null;
        void this.connect();
      }
      // Otherwise the event-stream client reconnects the same address by itself.
    };
  }
}
