import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import {
  DashboardFeed,
  FETCH_FAILED_MESSAGE,
  streamUrl,
  type DashboardFeedDeps,
  type FeedEventSource,
} from "./feed";
import { realtimeChanges, type RealtimeChannelLike, type RealtimeLike } from "./realtimeChanges";
import { normaliseSnapshot, type DashboardSnapshot } from "./snapshot";

class FakeEventSource implements FeedEventSource {
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  closed = false;
  constructor(readonly url: string) {}
  close() {
    this.closed = true;
  }
  push(data: unknown) {
    this.onmessage?.(
      new MessageEvent("message", { data: typeof data === "string" ? data : JSON.stringify(data) }),
    );
  }
  fail() {
    this.onerror?.(new Event("error"));
  }
}

const snapshotWith = (total: number): DashboardSnapshot =>
  normaliseSnapshot({ submissions: { total, synced: total } });

function setup(campaignId = "cmp-1", raceId?: string) {
  const sources: FakeEventSource[] = [];
  let tokenSerial = 0;
  let fetched = 0;
  const fetchSnapshot = vi.fn(async () => snapshotWith(++fetched));
  const changeHandlers: (() => void)[] = [];
  const unsubscribe = vi.fn();
  const deps: DashboardFeedDeps = {
    fetchSnapshot,
    getAccessToken: vi.fn(async () => `token-${++tokenSerial}`),
    apiBaseUrl: "http://127.0.0.1:8787",
    openEventSource: (url) => {
      const source = new FakeEventSource(url);
      sources.push(source);
      return source;
    },
    changes: {
      subscribe: (_name, _campaign, onChange) => {
        changeHandlers.push(onChange);
        return unsubscribe;
      },
    },
    now: () => Date.now(),
    randomId: () => "r1",
  };
  const feed = new DashboardFeed({ campaignId, raceId }, deps);
  return { feed, deps, sources, fetchSnapshot, changeHandlers, unsubscribe };
}

describe("DashboardFeed", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(Date.parse("2026-12-13T09:00:00Z"));
  });
  afterEach(() => vi.useRealTimers());

  it("fetches once, opens the stream with a fresh token and takes pushed snapshots", async () => {
    const { feed, sources, fetchSnapshot } = setup("cmp 1", "race-a");
    feed.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(fetchSnapshot).toHaveBeenCalledTimes(1);
    expect(feed.getState()).toMatchObject({ connected: false, error: null });
    expect(sources[0].url).toBe(
      "http://127.0.0.1:8787/api/tallyvane/campaigns/cmp%201/dashboard/stream?access_token=token-1&race=race-a",
    );
    sources[0].push({ type: "snapshot", payload: { pending_conflicts: 4 } });
    expect(feed.getState().connected).toBe(true);
    expect(feed.getState().data?.pending_conflicts).toBe(4);
    expect(feed.getState().data?.county_tallies).toEqual([]);
  });

  it("coalesces twenty changes within a second into one fetch 1500 ms after the first", async () => {
    const { feed, fetchSnapshot, changeHandlers } = setup();
    feed.start();
    await vi.advanceTimersByTimeAsync(0);
    fetchSnapshot.mockClear();
    for (let i = 0; i < 20; i++) {
      changeHandlers[0]();
      await vi.advanceTimersByTimeAsync(50);
    }
    // 1000 ms after the first event: nothing yet.
    expect(fetchSnapshot).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(499);
    expect(fetchSnapshot).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(fetchSnapshot).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(5000);
    expect(fetchSnapshot).toHaveBeenCalledTimes(1);
  });

  it("leaves an early error to the event-stream client and reconnects a 45 s old one with a new token", async () => {
    const { feed, sources, deps } = setup();
    feed.start();
    await vi.advanceTimersByTimeAsync(10_000);
    sources[0].fail();
    expect(sources).toHaveLength(1);
    expect(sources[0].closed).toBe(false);
    expect(feed.getState().connected).toBe(false);

    await vi.advanceTimersByTimeAsync(40_000);
    sources[0].fail();
    await vi.advanceTimersByTimeAsync(0);
    expect(sources[0].closed).toBe(true);
    expect(sources).toHaveLength(2);
    expect(deps.getAccessToken).toHaveBeenCalledTimes(2);
    expect(sources[1].url).toContain("access_token=token-2");
  });

  it("closes the stream for good after four errors in a row and keeps polling every 10 s", async () => {
    const { feed, sources, fetchSnapshot } = setup();
    feed.start();
    await vi.advanceTimersByTimeAsync(0);
    for (let i = 0; i < 4; i++) sources[0].fail();
    expect(sources[0].closed).toBe(true);
    fetchSnapshot.mockClear();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(fetchSnapshot).toHaveBeenCalledTimes(3);
    expect(feed.getState().connected).toBe(false);
    expect(sources).toHaveLength(1);
  });

  it("restarts the error count at any message, even one it ignores", async () => {
    const { feed, sources } = setup();
    feed.start();
    await vi.advanceTimersByTimeAsync(0);
    sources[0].fail();
    sources[0].push({ type: "snapshot", payload: {} });
    expect(feed.getState().connected).toBe(true);
    for (let i = 0; i < 3; i++) sources[0].fail();
    sources[0].push("not json");
    sources[0].push({ type: "heartbeat" });
    for (let i = 0; i < 3; i++) sources[0].fail();
    expect(sources[0].closed).toBe(false);
    sources[0].fail();
    expect(sources[0].closed).toBe(true);
  });

  it("keeps the poll running after the stream recovers", async () => {
    const { feed, sources, fetchSnapshot } = setup();
    feed.start();
    await vi.advanceTimersByTimeAsync(0);
    sources[0].fail();
    sources[0].push({ type: "snapshot", payload: {} });
    fetchSnapshot.mockClear();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(fetchSnapshot).toHaveBeenCalledTimes(2);
  });

  it("keeps the last data on a failed fetch and reports the error", async () => {
    const { feed, fetchSnapshot } = setup();
    feed.start();
    await vi.advanceTimersByTimeAsync(0);
    fetchSnapshot.mockRejectedValueOnce(new Error("offline"));
    await feed.refresh();
    expect(feed.getState().error).toBe(FETCH_FAILED_MESSAGE);
    expect(feed.getState().data?.submissions.total).toBe(1);
  });

  it("opens no stream when the token cannot be obtained, and reports nothing", async () => {
    const { feed, deps, sources } = setup();
    deps.getAccessToken = vi.fn(async () => {
      throw new Error("keyring locked");
    });
    feed.start();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(sources).toHaveLength(0);
    expect(feed.getState()).toMatchObject({ connected: false, error: null });
  });

  it("stops everything and ignores late callbacks", async () => {
    const { feed, sources, fetchSnapshot, changeHandlers, unsubscribe } = setup();
    feed.start();
    await vi.advanceTimersByTimeAsync(0);
    sources[0].fail();
    changeHandlers[0]();
    feed.stop();
    expect(sources[0].closed).toBe(true);
    expect(unsubscribe).toHaveBeenCalledTimes(1);
    fetchSnapshot.mockClear();
    sources[0].push({ type: "snapshot", payload: { pending_conflicts: 9 } });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fetchSnapshot).not.toHaveBeenCalled();
    expect(feed.getState().data?.pending_conflicts).toBe(0);
  });

  it("answers the demonstration campaign from fixed data without requests", async () => {
    const { feed, fetchSnapshot, sources, changeHandlers } = setup("demo");
    feed.start();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(fetchSnapshot).not.toHaveBeenCalled();
    expect(sources).toHaveLength(0);
    expect(changeHandlers).toHaveLength(0);
    expect(feed.getState()).toMatchObject({ connected: true, error: null });
    expect(feed.getState().data?.progress.stations_reported).toBe(731);
  });
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

/** A snapshot whose one tally was last updated at the given minute past nine. */
const snapshotAt = (total: number, minute: number | null): DashboardSnapshot =>
  normaliseSnapshot({
    submissions: { total, synced: total },
    county_tallies:
      minute === null
        ? []
        : [
            {
              area_name: "Nairobi",
              updated_at: `2026-12-13T09:${String(minute).padStart(2, "0")}:00Z`,
            },
          ],
  });

describe("DashboardFeed ordering", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(Date.parse("2026-12-13T09:00:00Z"));
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    // fetched: the slow fetch's answer; pushed: the snapshot pushed while it was out
    {
      name: "neither dated: the push arrived later and wins",
      fetched: null,
      pushed: null,
      shown: 2,
    },
    { name: "fetch dated before the push", fetched: 5, pushed: 7, shown: 2 },
    { name: "fetch dated as the push", fetched: 7, pushed: 7, shown: 2 },
    { name: "fetch dated after the push", fetched: 8, pushed: 7, shown: 1 },
    { name: "only the fetch dated", fetched: 8, pushed: null, shown: 2 },
  ])("a slow fetch answered after a push: $name", async ({ fetched, pushed, shown }) => {
    const { feed, sources, fetchSnapshot } = setup();
    const slow = deferred<DashboardSnapshot>();
    fetchSnapshot.mockReturnValueOnce(slow.promise);
    feed.start();
    await vi.advanceTimersByTimeAsync(0);
    sources[0].push({
      type: "snapshot",
      payload: {
        submissions: { total: 2 },
        county_tallies:
          pushed === null
            ? []
            : [{ area_name: "Nairobi", updated_at: `2026-12-13T09:0${pushed}:00Z` }],
      },
    });
    slow.resolve(snapshotAt(1, fetched));
    await vi.advanceTimersByTimeAsync(0);
    expect(feed.getState().data?.submissions.total).toBe(shown);
    expect(feed.getState()).toMatchObject({ connected: true, error: null });
  });

  it("takes no pushed snapshot older than the one shown", async () => {
    const { feed, sources, fetchSnapshot } = setup();
    fetchSnapshot.mockResolvedValueOnce(snapshotAt(5, 9));
    feed.start();
    await vi.advanceTimersByTimeAsync(0);
    sources[0].push({
      type: "snapshot",
      payload: {
        submissions: { total: 3 },
        county_tallies: [{ updated_at: "2026-12-13T09:04:00Z" }],
      },
    });
    expect(feed.getState().data?.submissions.total).toBe(5);
    expect(feed.getState().connected).toBe(true);
    sources[0].push({
      type: "snapshot",
      payload: {
        submissions: { total: 6 },
        county_tallies: [{ updated_at: "2026-12-13T09:10:00Z" }],
      },
    });
    expect(feed.getState().data?.submissions.total).toBe(6);
  });

  it("starts no poll fetch while the last one is still out", async () => {
    const { feed, sources, fetchSnapshot } = setup();
    feed.start();
    await vi.advanceTimersByTimeAsync(0);
    const slow = deferred<DashboardSnapshot>();
    fetchSnapshot.mockClear();
    fetchSnapshot.mockReturnValueOnce(slow.promise);
    sources[0].fail();
    await vi.advanceTimersByTimeAsync(35_000);
    expect(fetchSnapshot).toHaveBeenCalledTimes(1);
    slow.resolve(snapshotWith(40));
    await vi.advanceTimersByTimeAsync(0);
    expect(feed.getState().data?.submissions.total).toBe(40);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(fetchSnapshot).toHaveBeenCalledTimes(2);
  });

  it("answers refreshes asked for while a fetch is out with one fetch after it", async () => {
    const { feed, fetchSnapshot } = setup();
    const slow = deferred<DashboardSnapshot>();
    fetchSnapshot.mockReturnValueOnce(slow.promise);
    feed.start();
    await vi.advanceTimersByTimeAsync(0);
    const waits = [feed.refresh(), feed.refresh(), feed.refresh()];
    expect(fetchSnapshot).toHaveBeenCalledTimes(1);
    slow.resolve(snapshotWith(7));
    await Promise.all(waits);
    expect(fetchSnapshot).toHaveBeenCalledTimes(2);
    expect(feed.getState().data?.submissions.total).toBe(1);
  });
});

describe("streamUrl", () => {
  it("leaves out a missing token and race", () => {
    expect(streamUrl("http://h/", "c", null)).toBe(
      "http://h/api/tallyvane/campaigns/c/dashboard/stream",
    );
  });
});

describe("realtime changes", () => {
  it("listens to tallies, alert inserts and submission inserts of the campaign on one channel", () => {
    const listeners: { event: string; table: string; filter: string }[] = [];
    const channel: RealtimeChannelLike = {
      on: (_type, filter, callback) => {
        listeners.push(filter);
        callback();
        return channel;
      },
      subscribe: vi.fn(),
    };
    const client: RealtimeLike = {
      channel: vi.fn(() => channel),
      removeChannel: vi.fn(async () => "ok"),
    };
    const onChange = vi.fn();
    const stop = realtimeChanges(client).subscribe("tallyvane-c1-r", "c1", onChange);
    expect(client.channel).toHaveBeenCalledWith("tallyvane-c1-r");
    expect(listeners).toEqual([
      { event: "*", schema: "public", table: "tallies", filter: "campaign_id=eq.c1" },
      { event: "INSERT", schema: "public", table: "anomaly_alerts", filter: "campaign_id=eq.c1" },
      { event: "INSERT", schema: "public", table: "submissions", filter: "campaign_id=eq.c1" },
    ]);
    expect(onChange).toHaveBeenCalledTimes(3);
    stop();
    expect(client.removeChannel).toHaveBeenCalledWith(channel);
  });

  it("fails silently", () => {
    const client: RealtimeLike = {
      channel: () => {
        throw new Error("socket refused");
      },
      removeChannel: vi.fn(),
    };
    const stop = realtimeChanges(client).subscribe("n", "c1", vi.fn());
    expect(() => stop()).not.toThrow();
  });
});
