import { IDBFactory } from "fake-indexeddb";
import { openDB } from "idb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CachedResponse } from "../platform";
import { settle, until } from "./untilForTests";

type CacheModule = typeof import("./responseCache");

const T0 = Date.UTC(2026, 7, 9, 7, 35, 0);
const STATIONS = "/api/tallyvane/campaigns/abc/stations";
const SUBMISSIONS = "/api/tallyvane/campaigns/abc/submissions";
const XYZ_STATIONS = "/api/tallyvane/campaigns/xyz/stations";
const CAMPAIGNS = "/api/tallyvane/campaigns";

let cache: CacheModule;

const ok = (body: string, status = 200) =>
  new Response(body, { status, headers: { "Content-Type": "application/json", ETag: "W/1" } });

async function rawStore() {
  const db = await openDB("tallyvane-tallyvane");
  return db;
}

async function storedKeys(): Promise<string[]> {
  const db = await rawStore();
  try {
    return (await db.getAllKeys("api_cache")).map(String);
  } finally {
    db.close();
  }
}

/** A database from a newer console (version 4): nobody may use it, nothing in it may be touched. */
async function makeNewerDatabase(): Promise<void> {
  const db = await openDB("tallyvane-tallyvane", 4, {
    upgrade(database) {
      database.createObjectStore("api_cache", { keyPath: "key" });
    },
  });
  db.close();
}

async function freshPage(): Promise<CacheModule> {
  vi.resetModules();
  return import("./responseCache");
}

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(T0);
  vi.stubGlobal("indexedDB", new IDBFactory());
  cache = await freshPage();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe.each([
  { storage: "the database", arrange: async () => undefined },
  { storage: "the memory substitute", arrange: makeNewerDatabase },
])("response cache in $storage", ({ arrange }) => {
  beforeEach(async () => {
    await arrange();
    cache = await freshPage();
  });

  it("answers offline with a copy carrying exactly the cache headers", async () => {
    const answer = ok('{"stations":[1]}');
    await cache.saveAnswer("GET", STATIONS, answer);
    // The caller's answer is still unread.
    expect(await answer.json()).toEqual({ stations: [1] });

    vi.setSystemTime(T0 + 60_000);
    const copy = await cache.offlineCopy("GET", STATIONS);
    expect(copy?.status).toBe(200);
    expect(await copy?.text()).toBe('{"stations":[1]}');
    expect(Object.fromEntries(copy?.headers.entries() ?? [])).toEqual({
      "content-type": "application/json",
      "x-tv-cache": "hit",
      "x-tv-cached-at": "2026-08-09T07:35:00.000Z",
      "x-tv-cache-class": "reference",
    });
  });

  it("serves a working answer 899999 ms after saving and refuses it at 900000 ms", async () => {
    await cache.saveAnswer("GET", SUBMISSIONS, ok("[]"));
    vi.setSystemTime(T0 + 899_999);
    expect(await cache.offlineCopy("GET", SUBMISSIONS)).not.toBeNull();
    expect(await cache.cacheStatus(SUBMISSIONS)).toEqual({
      cachedAt: T0,
      ttlClass: "working",
      fresh: true,
    });
    vi.setSystemTime(T0 + 900_000);
    expect(await cache.offlineCopy("GET", SUBMISSIONS)).toBeNull();
    // Still known to exist, for the offline notice.
    expect(await cache.cacheStatus(SUBMISSIONS)).toEqual({
      cachedAt: T0,
      ttlClass: "working",
      fresh: false,
    });
  });

  it("never saves failures, uncacheable paths or writes; an earlier success stays", async () => {
    await cache.saveAnswer("GET", STATIONS, ok("first"));
    await cache.saveAnswer("GET", STATIONS, ok('{"error":"gone"}', 404));
    await cache.saveAnswer("GET", STATIONS, ok('{"error":"boom"}', 500));
    const stream = "/api/tallyvane/campaigns/abc/tallies?access_token=secret";
    await cache.saveAnswer("GET", stream, ok("{}"));
    await cache.saveAnswer("POST", STATIONS, ok("{}"));
    await cache.saveAnswer("GET", `${STATIONS}/12`, ok("{}"));

    expect(await (await cache.offlineCopy("GET", STATIONS))?.text()).toBe("first");
    expect(await cache.cacheStatus(stream)).toBeNull();
    expect(await cache.offlineCopy("GET", stream)).toBeNull();
    expect(await cache.cacheStatus(`${STATIONS}/12`)).toBeNull();
    expect(await cache.cacheStatus(STATIONS, "POST")).toBeNull();
  });

  it("replaces an entry saved under the same key", async () => {
    await cache.saveAnswer("GET", STATIONS, ok("old"));
    vi.setSystemTime(T0 + 1000);
    await cache.saveAnswer("GET", STATIONS, ok("new", 201));
    const copy = await cache.offlineCopy("GET", STATIONS);
    expect(copy?.status).toBe(201);
    expect(await copy?.text()).toBe("new");
    expect((await cache.cacheStatus(STATIONS))?.cachedAt).toBe(T0 + 1000);
  });

  it("purgeCampaign forgets one campaign for the page life and leaves others and global entries", async () => {
    await cache.saveAnswer("GET", STATIONS, ok("abc"));
    await cache.saveAnswer("GET", XYZ_STATIONS, ok("xyz"));
    await cache.saveAnswer("GET", CAMPAIGNS, ok("list"));

    await cache.purgeCampaign("abc");
    expect(await cache.cacheStatus(STATIONS)).toBeNull();
    await cache.saveAnswer("GET", STATIONS, ok("after close"));
    expect(await cache.cacheStatus(STATIONS)).toBeNull();
    expect(await (await cache.offlineCopy("GET", XYZ_STATIONS))?.text()).toBe("xyz");
    expect(await (await cache.offlineCopy("GET", CAMPAIGNS))?.text()).toBe("list");
  });

  it("clearCachedResponses with a campaign removes only keys of that campaign", async () => {
    await cache.saveAnswer("GET", STATIONS, ok("abc"));
    await cache.saveAnswer("GET", "/api/tallyvane/campaigns/abcd/stations", ok("abcd"));
    await cache.saveAnswer("GET", CAMPAIGNS, ok("list"));
    await cache.clearCachedResponses("abc");
    expect(await cache.cacheStatus(STATIONS)).toBeNull();
    expect(await cache.cacheStatus("/api/tallyvane/campaigns/abcd/stations")).not.toBeNull();
    expect(await cache.cacheStatus(CAMPAIGNS)).not.toBeNull();
    // Saving continues: clearing is not closing.
    await cache.saveAnswer("GET", STATIONS, ok("again"));
    expect(await cache.cacheStatus(STATIONS)).not.toBeNull();
  });

  it("clearCachedResponses without a campaign removes everything", async () => {
    await cache.saveAnswer("GET", STATIONS, ok("abc"));
    await cache.saveAnswer("GET", CAMPAIGNS, ok("list"));
    await cache.clearCachedResponses();
    expect(await cache.cacheStatus(STATIONS)).toBeNull();
    expect(await cache.cacheStatus(CAMPAIGNS)).toBeNull();
  });
});

describe("persistence", () => {
  it("keeps database entries across a restart of the page", async () => {
    await cache.saveAnswer("GET", STATIONS, ok("kept"));
    cache = await freshPage();
    expect(await (await cache.offlineCopy("GET", STATIONS))?.text()).toBe("kept");
  });

  it("loses memory entries at a restart and leaves a newer database untouched", async () => {
    await makeNewerDatabase();
    cache = await freshPage();
    await cache.saveAnswer("GET", STATIONS, ok("memory only"));
    expect(await cache.offlineCopy("GET", STATIONS)).not.toBeNull();
    cache = await freshPage();
    expect(await cache.offlineCopy("GET", STATIONS)).toBeNull();
    const db = await rawStore();
    expect(db.version).toBe(4);
    expect([...db.objectStoreNames]).toEqual(["api_cache"]);
    expect(await db.count("api_cache")).toBe(0);
    db.close();
  });

  it("keeps an answer in memory when its one database write fails, and serves it offline", async () => {
    const put = vi.spyOn(IDBObjectStore.prototype, "put").mockImplementationOnce(() => {
      throw new DOMException("disk full", "QuotaExceededError");
    });
    await cache.saveAnswer("GET", STATIONS, ok("in memory"));
    expect(put).toHaveBeenCalledTimes(1);
    expect(await storedKeys()).toEqual([]);
    expect(await (await cache.offlineCopy("GET", STATIONS))?.text()).toBe("in memory");
    expect(await cache.cacheStatus(STATIONS)).toEqual({
      cachedAt: T0,
      ttlClass: "reference",
      fresh: true,
    });

    // A later successful write goes to the database and wins.
    vi.setSystemTime(T0 + 1_000);
    await cache.saveAnswer("GET", STATIONS, ok("on disk"));
    expect(await storedKeys()).toEqual([`abc|GET ${STATIONS}`]);
    expect(await (await cache.offlineCopy("GET", STATIONS))?.text()).toBe("on disk");
    put.mockRestore();
  });

  it("clearCachedResponses without a campaign empties the store on disk", async () => {
    await cache.saveAnswer("GET", STATIONS, ok("abc"));
    await cache.saveAnswer("GET", CAMPAIGNS, ok("list"));
    expect(await storedKeys()).toHaveLength(2);
    await cache.clearCachedResponses();
    expect(await storedKeys()).toEqual([]);
  });
});

describe("sweep", () => {
  const record = (key: string, ttl_class: string, cached_at: number) =>
    ({ key, status: 200, body: "{}", cached_at, ttl_class }) as CachedResponse;

  async function seed(records: CachedResponse[]): Promise<void> {
    const db = await openDB("tallyvane-tallyvane", 3, {
      upgrade(database) {
        database.createObjectStore("api_cache", { keyPath: "key" });
      },
    });
    for (const entry of records) await db.put("api_cache", entry);
    db.close();
  }

  it("deletes stale and unknown-class entries at most once every 600000 ms", async () => {
    await seed([
      record("abc|GET /old-working", "working", T0 - 900_000),
      record("abc|GET /young-working", "working", T0 - 899_999),
      record("abc|GET /old-live", "live", T0 - 7_200_000),
      record("global|GET /odd", "mystery", T0),
      record("global|GET /reference", "reference", T0 - 86_400_000),
    ]);
    cache = await freshPage();

    await cache.saveAnswer("GET", STATIONS, ok("{}"));
    await until(async () => (await storedKeys()).length === 3);
    expect((await storedKeys()).sort()).toEqual(
      ["abc|GET /young-working", "global|GET /reference", `abc|GET ${STATIONS}`].sort(),
    );

    // Within ten minutes of the last sweep's start nothing is swept, even when entries age out.
    vi.setSystemTime(T0 + 599_999);
    await cache.saveAnswer("GET", CAMPAIGNS, ok("[]"));
    await settle();
    expect(await storedKeys()).toContain("abc|GET /young-working");

    vi.setSystemTime(T0 + 600_000);
    expect(await cache.offlineCopy("GET", SUBMISSIONS)).toBeNull();
    await until(async () => !(await storedKeys()).includes("abc|GET /young-working"));
    expect(await storedKeys()).toContain("global|GET /reference");
  });
});

describe("warmUpPaths", () => {
  it("names the campaign's reference reads with the identifier encoded", async () => {
    expect(cache.warmUpPaths("a/b c")).toEqual([
      "/api/tallyvane/campaigns/a%2Fb%20c/stations",
      "/api/tallyvane/campaigns/a%2Fb%20c/races",
      "/api/tallyvane/campaigns/a%2Fb%20c/agents",
      "/api/tallyvane/campaigns/a%2Fb%20c/assignments",
      "/api/tallyvane/campaigns/a%2Fb%20c/guides/polling_agent",
      "/api/tallyvane/campaigns/a%2Fb%20c/me",
    ]);
  });

  it("has none for the demonstration campaign", () => {
    expect(cache.warmUpPaths("demo")).toEqual([]);
  });
});

describe("saves in flight", () => {
  it("drops an answer whose body was still being read when the cache was cleared", async () => {
    let finishBody: () => void = () => undefined;
    const slowBody = new ReadableStream<Uint8Array>({
      start(controller) {
        controller.enqueue(new TextEncoder().encode("[1]"));
        finishBody = () => controller.close();
      },
    });
    const saving = cache.saveAnswer("GET", STATIONS, new Response(slowBody, { status: 200 }));
    await cache.clearCachedResponses();
    finishBody();
    await saving;
    expect(await cache.cacheStatus(STATIONS)).toBeNull();
    expect(await storedKeys()).toEqual([]);
  });
});
