import { IDBFactory } from "fake-indexeddb";
import { openDB } from "idb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createLocalStoreOpener, type LocalStore, type MutationRecord } from "../platform";

type Modules = typeof import("./purge") & typeof import("../api/responseCache");

const ABC_STATIONS = "/api/tallyvane/campaigns/abc/stations";
const XYZ_STATIONS = "/api/tallyvane/campaigns/xyz/stations";
const CAMPAIGNS = "/api/tallyvane/campaigns";
const SYNC_KEY = "tv.tallyvane.syncSession.abc";

let mod: Modules;

async function freshPage(): Promise<Modules> {
  vi.resetModules();
  return { ...(await import("./purge")), ...(await import("../api/responseCache")) };
}

async function seed(mutations: MutationRecord[]): Promise<LocalStore> {
  const db = await createLocalStoreOpener()();
  if (db === "unavailable") throw new Error("database expected");
  for (const record of mutations) await db.put("mutations", record);
  await db.put("review_drafts", { submission_id: "sub-1" });
  await db.put("review_drafts", { submission_id: "sub-2" });
  await db.put("submissions", {
    client_id: "queued-1",
    campaign_id: "abc",
    payload: {
      agent_id: "a",
      station_id: 1,
      form_data: {},
      gps_lat: null,
      gps_lng: null,
      queued_at: "t",
    },
    status: "pending",
    attempts: 0,
    created_at: "t",
    updated_at: "t",
  });
  return db;
}

async function cacheAll(): Promise<void> {
  for (const path of [ABC_STATIONS, XYZ_STATIONS, CAMPAIGNS]) {
    await mod.saveAnswer("GET", path, new Response("[]", { status: 200 }));
  }
}

async function cached(): Promise<string[]> {
  const paths: string[] = [];
  for (const path of [ABC_STATIONS, XYZ_STATIONS, CAMPAIGNS]) {
    if (await mod.cacheStatus(path)) paths.push(path);
  }
  return paths;
}

beforeEach(async () => {
  vi.stubGlobal("indexedDB", new IDBFactory());
  localStorage.setItem(SYNC_KEY, "sync-session-1");
});

afterEach(() => {
  localStorage.clear();
  vi.unstubAllGlobals();
});

describe("purgeLocalData", () => {
  it("counts unsynced mutations, empties mutations, drafts and the cache, and leaves the outbox", async () => {
    const db = await seed([
      { client_id: "m1", campaign_id: "abc", status: "pending" },
      { client_id: "m2", campaign_id: "xyz", status: "failed" },
      { client_id: "m3", campaign_id: "abc", status: "synced" },
    ]);
    mod = await freshPage();
    await cacheAll();

    expect(await mod.purgeLocalData()).toBe(2);

    expect(await db.count("mutations")).toBe(0);
    expect(await db.count("review_drafts")).toBe(0);
    expect(await db.getAllKeys("submissions")).toEqual(["queued-1"]);
    expect(await cached()).toEqual([]);
    expect(localStorage.getItem(SYNC_KEY)).toBe("sync-session-1");
  });

  it("with a campaign, removes only that campaign's mutations and cached answers", async () => {
    const db = await seed([
      { client_id: "m1", campaign_id: "abc", status: "pending" },
      { client_id: "m2", campaign_id: "xyz", status: "failed" },
      { client_id: "m3", campaign_id: "abc", status: "synced" },
      { client_id: "m4", campaign_id: "abc", status: "failed" },
    ]);
    mod = await freshPage();
    await cacheAll();

    expect(await mod.purgeLocalData("abc")).toBe(2);

    expect(await db.getAllKeys("mutations")).toEqual(["m2"]);
    expect(await db.count("review_drafts")).toBe(2);
    expect(await cached()).toEqual([XYZ_STATIONS, CAMPAIGNS]);
  });

  it("reports 0 without an on-device database and still clears the in-memory cache", async () => {
    vi.stubGlobal("indexedDB", undefined);
    mod = await freshPage();
    await cacheAll();
    expect(await cached()).toHaveLength(3);
    expect(await mod.purgeLocalData()).toBe(0);
    expect(await cached()).toEqual([]);
  });

  it("reports 0 and deletes nothing from a newer database", async () => {
    const newer = await openDB("tallyvane-tallyvane", 4, {
      upgrade(database) {
        database.createObjectStore("mutations", { keyPath: "client_id" });
      },
    });
    await newer.put("mutations", { client_id: "m1", campaign_id: "abc", status: "pending" });
    newer.close();
    mod = await freshPage();
    expect(await mod.purgeLocalData()).toBe(0);
    const check = await openDB("tallyvane-tallyvane");
    expect(await check.count("mutations")).toBe(1);
    check.close();
  });
});
