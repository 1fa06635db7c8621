import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "../api/fakeHostForTests";

let host: FakeHost;

beforeEach(() => {
  vi.resetModules();
  vi.stubGlobal("indexedDB", new IDBFactory());
  host = installFakeHost({
    access_token: "access-1",
    refresh_token: "refresh-1",
    expires_at: Math.floor(Date.now() / 1000) + 3600,
    session_id: "session-1",
  });
});

afterEach(() => {
  host.remove();
  vi.unstubAllGlobals();
});

describe("connectLayers", () => {
  it("makes sign-out run the local data purge: cache and changes cleared, outbox kept", async () => {
    const { connectLayers } = await import("./connectLayers");
    const { signOut } = await import("../api");
    const cache = await import("../api/responseCache");
    const { getOutboxStore } = await import("../field/outboxStore");
    const { createLocalStoreOpener } = await import("../platform");
    const db = await createLocalStoreOpener()();
    if (db === "unavailable") throw new Error("database expected");
    await db.put("mutations", { client_id: "m1", campaign_id: "abc", status: "pending" });
    await cache.saveAnswer("GET", "/api/tallyvane/parties", new Response("[]", { status: 200 }));
    const outbox = await getOutboxStore();
    await outbox.putItem({
      client_id: "c1",
      campaign_id: "abc",
      payload: {
        agent_id: "a",
        station_id: 1,
        form_data: {},
        gps_lat: null,
        gps_lng: null,
        queued_at: "x",
      },
      status: "pending",
      attempts: 0,
      created_at: "2026-08-09T07:35:00.000Z",
      updated_at: "2026-08-09T07:35:00.000Z",
    });

    connectLayers();
    await signOut();

    expect(host.vault).toBeNull();
    expect(await db.count("mutations")).toBe(0);
    expect(await cache.cacheStatus("/api/tallyvane/parties")).toBeNull();
    expect((await outbox.allItems()).map((item) => item.client_id)).toEqual(["c1"]);
  });
});
