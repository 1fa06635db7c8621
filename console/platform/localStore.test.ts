import { IDBFactory } from "fake-indexeddb";
import { openDB, type IDBPDatabase } from "idb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createLocalStoreOpener, type LocalStore, type QueuedSubmission } from "./localStore";

const NAME = "tallyvane-tallyvane";

function submission(clientId: string): QueuedSubmission {
  return {
    client_id: clientId,
    campaign_id: "abc",
    payload: {
      agent_id: "agent-1",
      station_id: 101,
      form_data: { cand_a: 120, rejected: 3 },
      gps_lat: -1.2921,
      gps_lng: 36.8219,
      queued_at: "2026-08-09T07:35:00.000Z",
    },
    status: "pending",
    attempts: 0,
    created_at: "2026-08-09T07:35:00.000Z",
    updated_at: "2026-08-09T07:35:00.000Z",
  };
}

/** An older or newer console's database with the given stores and records. */
async function makeDatabase(
  version: number,
  stores: Record<string, { keyPath: string; records: object[] }>,
): Promise<IDBPDatabase> {
  const db = await openDB(NAME, version, {
    upgrade(database) {
      for (const [name, { keyPath }] of Object.entries(stores))
        database.createObjectStore(name, { keyPath });
    },
  });
  for (const [name, { records }] of Object.entries(stores)) {
    for (const record of records) await db.put(name, record);
  }
  return db;
}

beforeEach(() => {
  vi.stubGlobal("indexedDB", new IDBFactory());
});

afterEach(() => {
  vi.unstubAllGlobals();
});

async function openedStore(): Promise<LocalStore> {
  const result = await createLocalStoreOpener()();
  if (result === "unavailable") throw new Error("expected an open database");
  return result;
}

describe("opening", () => {
  it("creates version 3 with the five stores and their key paths on first run", async () => {
    const db = await openedStore();
    expect(db.version).toBe(3);
    const keyPaths = Object.fromEntries(
      [...db.objectStoreNames].map((name) => [name, db.transaction(name).store.keyPath]),
    );
    expect(keyPaths).toEqual({
      api_cache: "key",
      mutations: "client_id",
      photos: "client_id",
      review_drafts: "submission_id",
      submissions: "client_id",
    });
    db.close();
  });

  it("upgrades a version 1 database and keeps its queued submissions and photos", async () => {
    const old = await makeDatabase(1, {
      submissions: { keyPath: "client_id", records: [submission("c1"), submission("c2")] },
      photos: { keyPath: "client_id", records: [{ client_id: "c1", filename: "form.jpg" }] },
    });
    old.close();
    const db = await openedStore();
    expect([...db.objectStoreNames].sort()).toEqual([
      "api_cache",
      "mutations",
      "photos",
      "review_drafts",
      "submissions",
    ]);
    expect(await db.getAll("submissions")).toEqual([submission("c1"), submission("c2")]);
    expect(await db.get("photos", "c1")).toEqual({ client_id: "c1", filename: "form.jpg" });
    db.close();
  });

  it("upgrades a version 2 database and keeps every record, cached answers included", async () => {
    const cached = { key: "abc|GET /x", status: 200, body: "{}", cached_at: 1, ttl_class: "live" };
    const old = await makeDatabase(2, {
      submissions: { keyPath: "client_id", records: [submission("c1")] },
      photos: { keyPath: "client_id", records: [] },
      api_cache: { keyPath: "key", records: [cached] },
    });
    old.close();
    const db = await openedStore();
    expect(await db.getAll("submissions")).toEqual([submission("c1")]);
    expect(await db.getAll("api_cache")).toEqual([cached]);
    expect(await db.count("mutations")).toBe(0);
    db.close();
  });

  it("gives up on a newer database without touching it", async () => {
    const newer = await makeDatabase(4, {
      submissions: { keyPath: "client_id", records: [submission("c1")] },
    });
    newer.close();
    expect(await createLocalStoreOpener()()).toBe("unavailable");
    const check = await openDB(NAME);
    expect(check.version).toBe(4);
    expect(await check.getAll("submissions")).toEqual([submission("c1")]);
    check.close();
  });

  it("gives up at once when another connection blocks the upgrade", async () => {
    const holder = await makeDatabase(2, {
      submissions: { keyPath: "client_id", records: [submission("c1")] },
    });
    // The holder never closes on a version change; the request stays blocked.
    expect(await createLocalStoreOpener()()).toBe("unavailable");
    holder.close();
  });

  it("is unavailable without an on-device database", async () => {
    vi.stubGlobal("indexedDB", undefined);
    expect(await createLocalStoreOpener()()).toBe("unavailable");
  });
});

describe("one attempt per user and page life", () => {
  it("shares the first attempt among concurrent callers and remembers it", async () => {
    const open = vi.spyOn(indexedDB, "open");
    const opener = createLocalStoreOpener();
    const results = await Promise.all([opener(), opener(), opener()]);
    expect(new Set(results).size).toBe(1);
    expect(await opener()).toBe(results[0]);
    expect(open).toHaveBeenCalledTimes(1);
    // Each user has its own connection.
    await createLocalStoreOpener()();
    expect(open).toHaveBeenCalledTimes(2);
  });

  it("never retries after an unavailable result", async () => {
    (await makeDatabase(4, {})).close();
    const opener = createLocalStoreOpener();
    expect(await opener()).toBe("unavailable");
    vi.stubGlobal("indexedDB", new IDBFactory()); // a usable database appears
    const open = vi.spyOn(indexedDB, "open");
    expect(await opener()).toBe("unavailable");
    expect(open).not.toHaveBeenCalled();
  });
});
