import { Blob as NodeBlob } from "node:buffer";
import { IDBFactory } from "fake-indexeddb";
import { openDB } from "idb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createLocalStoreOpener, type QueuedPhoto, type QueuedSubmission } from "../platform";
import {
  createDatabaseOutboxStore,
  createMemoryOutboxStore,
  type OutboxStore,
} from "./outboxStore";

function submission(clientId: string, campaignId = "abc"): QueuedSubmission {
  return {
    client_id: clientId,
    campaign_id: campaignId,
    payload: {
      agent_id: "agent-1",
      station_id: 101,
      form_data: { cand_a: 120 },
      gps_lat: null,
      gps_lng: null,
      queued_at: "2026-08-09T07:35:00.000Z",
    },
    status: "pending",
    attempts: 0,
    created_at: "2026-08-09T07:35:00.000Z",
    updated_at: "2026-08-09T07:35:00.000Z",
  };
}

function photo(clientId: string, bytes: number[]): QueuedPhoto {
  return {
    client_id: clientId,
    blob: new Blob([new Uint8Array(bytes)], { type: "image/jpeg" }),
    filename: `${clientId}.jpg`,
    content_type: "image/jpeg",
    size: bytes.length,
    created_at: "2026-08-09T07:36:00.000Z",
  };
}

async function bytesOf(blob: Blob): Promise<number[]> {
  return [...new Uint8Array(await blob.arrayBuffer())];
}

beforeEach(() => {
  vi.stubGlobal("indexedDB", new IDBFactory());
  // jsdom's Blob cannot hand out its bytes; the web view's can.
  vi.stubGlobal("Blob", NodeBlob);
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe.each([
  {
    kind: "database",
    make: async (): Promise<OutboxStore> => {
      const db = await createLocalStoreOpener()();
      if (db === "unavailable") throw new Error("database expected");
      return createDatabaseOutboxStore(db);
    },
  },
  { kind: "memory", make: async (): Promise<OutboxStore> => createMemoryOutboxStore() },
])("$kind outbox store", ({ kind, make }) => {
  let store: OutboxStore;
  beforeEach(async () => {
    store = await make();
  });

  it("answers empty and missing reads with nothing, and deletes missing keys quietly", async () => {
    expect(await store.allItems()).toEqual([]);
    expect(await store.getItem("nope")).toBeUndefined();
    expect(await store.getPhoto("nope")).toBeUndefined();
    await expect(store.deleteItem("nope")).resolves.toBeUndefined();
    await expect(store.deletePhoto("nope")).resolves.toBeUndefined();
  });

  it("lists every campaign's submissions in key order and replaces by client_id", async () => {
    await store.putItem(submission("c-b", "xyz"));
    await store.putItem(submission("c-a", "abc"));
    await store.putItem({ ...submission("c-b", "xyz"), status: "synced", attempts: 1 });
    const all = await store.allItems();
    expect(all.map((item) => [item.client_id, item.status])).toEqual([
      ["c-a", "pending"],
      ["c-b", "synced"],
    ]);
    await store.deleteItem("c-a");
    expect((await store.allItems()).map((item) => item.client_id)).toEqual(["c-b"]);
  });

  it("hands records out and takes them in as copies", async () => {
    const given = submission("c1");
    await store.putItem(given);
    given.payload.form_data.cand_a = 999;
    const read = await store.getItem("c1");
    expect(read?.payload.form_data.cand_a).toBe(120);
    if (read) {
      read.status = "failed";
      read.payload.form_data.cand_a = 1;
    }
    const listed = await store.allItems();
    listed[0].attempts = 7;
    expect(await store.getItem("c1")).toEqual(submission("c1"));
  });

  it("keeps a photo's bytes, content type and details", async () => {
    await store.putPhoto(photo("c1", [0xff, 0xd8, 0xff, 0xe0]));
    const read = await store.getPhoto("c1");
    expect(read).toMatchObject({
      client_id: "c1",
      filename: "c1.jpg",
      content_type: "image/jpeg",
      size: 4,
    });
    expect(read?.blob.type).toBe("image/jpeg");
    expect(await bytesOf(read?.blob as Blob)).toEqual([0xff, 0xd8, 0xff, 0xe0]);
    await store.putPhoto(photo("c1", [1, 2]));
    expect(await bytesOf((await store.getPhoto("c1"))?.blob as Blob)).toEqual([1, 2]);
    await store.deletePhoto("c1");
    expect(await store.getPhoto("c1")).toBeUndefined();
  });

  it("writes a record with its photo together, and neither when the photo cannot be stored", async () => {
    await store.putItemWithPhoto(submission("c1"), photo("c1", [1, 2, 3]));
    expect((await store.getItem("c1"))?.status).toBe("pending");
    expect(await bytesOf((await store.getPhoto("c1"))?.blob as Blob)).toEqual([1, 2, 3]);
    if (kind === "memory") return;
    // A photo the database refuses (as a full disk would) leaves no record behind.
    const refused = { ...photo("c2", [4]), client_id: undefined as unknown as string };
    await expect(store.putItemWithPhoto(submission("c2"), refused)).rejects.toBeDefined();
    expect(await store.getItem("c2")).toBeUndefined();
    expect(await store.getPhoto("c2")).toBeUndefined();
  });
});

describe("getOutboxStore", () => {
  it("uses the database when it opens, so records outlive the page", async () => {
    vi.resetModules();
    const first = await (await import("./outboxStore")).getOutboxStore();
    await first.putItem(submission("c1"));
    vi.resetModules();
    const second = await (await import("./outboxStore")).getOutboxStore();
    expect((await second.allItems()).map((item) => item.client_id)).toEqual(["c1"]);
  });

  it("works from memory for the page life when the database is newer, leaving it untouched", async () => {
    const newer = await openDB("tallyvane-tallyvane", 4, {
      upgrade(db) {
        db.createObjectStore("submissions", { keyPath: "client_id" });
      },
    });
    await newer.put("submissions", submission("kept"));
    newer.close();
    vi.resetModules();
    const { getOutboxStore } = await import("./outboxStore");
    const store = await getOutboxStore();
    expect(await getOutboxStore()).toBe(store);
    await store.putItem(submission("c1"));
    expect((await store.allItems()).map((item) => item.client_id)).toEqual(["c1"]);
    const check = await openDB("tallyvane-tallyvane");
    expect((await check.getAll("submissions")).map((item) => item.client_id)).toEqual(["kept"]);
    check.close();
  });
});
