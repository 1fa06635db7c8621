import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { QueuedSubmission, SubmissionPayload } from "../platform";
import { createSubmissionOutbox, type SubmissionOutbox } from "./outbox";
import { createMemoryOutboxStore, type OutboxStore } from "./outboxStore";
import {
  batchEntry,
  createSyncEngine,
  isDue,
  SYNC_SESSION_PREFIX,
  toBatches,
  type SyncBatchResponse,
  type SyncEngine,
} from "./syncEngine";

const T0 = Date.parse("2026-08-09T07:35:00.000Z");

const payload = (station: number, extra: Partial<SubmissionPayload> = {}): SubmissionPayload => ({
  agent_id: "agent-1",
  station_id: station,
  form_data: { Wanjiku: 120, rejected: 3 },
  gps_lat: null,
  gps_lng: null,
  queued_at: new Date().toISOString(),
  ...extra,
});

const uploaded = (key: string) => ({
  object_key: key,
  public_url: `http://s/${key}`,
  file_size: 10,
  content_type: "image/jpeg",
});

interface Rig {
  store: OutboxStore;
  outbox: SubmissionOutbox;
  engine: SyncEngine;
  online: { value: boolean };
  upload: ReturnType<typeof vi.fn>;
  sendBatch: ReturnType<typeof vi.fn>;
}

/** An engine over a memory outbox; the service answers every entry "synced" unless told otherwise. */
function rig(
  answer?: (campaign: string, items: QueuedSubmission[], session?: string) => SyncBatchResponse,
): Rig {
  const store = createMemoryOutboxStore();
  const outbox = createSubmissionOutbox(async () => store);
  const online = { value: true };
  const upload = vi.fn(async () => uploaded("photo-key"));
  const sendBatch = vi.fn(
    async (campaign: string, items: QueuedSubmission[], session?: string) =>
      answer?.(campaign, items, session) ?? {
        session_id: "sess-1",
        results: items.map((item, i) => ({
          client_id: item.client_id,
          status: "synced",
          server_id: `srv-${item.client_id}`,
          sequence: i + 1,
        })),
      },
  );
  const engine = createSyncEngine({ outbox, upload, sendBatch, isOnline: () => online.value });
  return { store, outbox, engine, online, upload, sendBatch };
}

async function queueReady(r: Rig, count: number, campaign = "c1") {
  for (let i = 0; i < count; i += 1) {
    await r.outbox.enqueueSubmission({
      clientID: `${campaign === "c1" ? "id" : campaign}-${String(i).padStart(3, "0")}`,
      campaignID: campaign,
      payload: payload(100 + i),
      photo: uploaded(`k${i}`),
    });
  }
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(T0);
  localStorage.clear();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("isDue", () => {
  const record = (attempts: number, last?: string): QueuedSubmission => ({
    client_id: "x",
    campaign_id: "c",
    payload: payload(1),
    status: "failed",
    attempts,
    created_at: "",
    updated_at: "",
    ...(last !== undefined ? { last_attempt_at: last } : {}),
  });
  const ago = (ms: number) => new Date(T0 - ms).toISOString();

  it.each([
    { attempts: 0, last: undefined, due: true },
    { attempts: 3, last: "not a time", due: true },
    { attempts: 0, last: ago(2999), due: false },
    { attempts: 0, last: ago(3000), due: true },
    { attempts: 1, last: ago(9000), due: false },
    { attempts: 1, last: ago(10000), due: true },
    { attempts: 4, last: ago(119999), due: false },
    { attempts: 9, last: ago(299999), due: false },
    { attempts: 9, last: ago(300000), due: true },
  ])("attempts $attempts, last attempt $last → due $due", ({ attempts, last, due }) => {
    expect(isDue(record(attempts, last), T0)).toBe(due);
  });
});

describe("batches", () => {
  it.each([
    [25, [25]],
    [26, [25, 1]],
    [51, [25, 25, 1]],
  ])("%i records make batches of %j", (count, sizes) => {
    expect(toBatches(Array.from({ length: count }, (_, i) => i)).map((b) => b.length)).toEqual(
      sizes,
    );
  });

  it("sends the wire entry with the public address, leaving out an absent race", () => {
    const entry = batchEntry({
      client_id: "id",
      campaign_id: "c",
      payload: payload(5),
      status: "awaiting_sync",
      attempts: 0,
      created_at: "",
      updated_at: "",
      photo_object_key: "k",
      photo_public_url: "http://s/k",
    });
    expect(entry).toEqual({
      agent_id: "agent-1",
      station_id: 5,
      form_data: { Wanjiku: 120, rejected: 3 },
      photo_url: "http://s/k",
      gps_lat: null,
      gps_lng: null,
      client_id: "id",
      queued_at: new Date(T0).toISOString(),
    });
  });
});

describe("runSync", () => {
  it("refuses while offline without touching records, and runs anyway when forced", async () => {
    const r = rig();
    await queueReady(r, 1);
    r.online.value = false;
    const refused = await r.engine.runSync("c1");
    expect(refused).toEqual({
      ran: false,
      uploaded: 0,
      synced: 0,
      failed: 0,
      skipped: 0,
      errors: [],
    });
    expect(r.engine.getSyncState()).toMatchObject({
      phase: "offline",
      attemptedAt: new Date(T0).toISOString(),
    });
    expect((await r.outbox.listQueuedSubmissions())[0].status).toBe("awaiting_sync");
    expect(r.sendBatch).not.toHaveBeenCalled();
    r.sendBatch.mockRejectedValueOnce(new TypeError("Failed to fetch"));
    const forced = await r.engine.runSync("c1", { force: true });
    expect(forced).toMatchObject({ ran: true, failed: 1, errors: ["Failed to fetch"] });
  });

  it("sends 26 records as 25 + 1 under one session identifier; a failed first batch does not stop the second", async () => {
    const r = rig();
    localStorage.setItem(SYNC_SESSION_PREFIX + "c1", "stored-session");
    await queueReady(r, 26);
    r.sendBatch.mockRejectedValueOnce(new Error("sync batch failed (502): Bad Gateway"));
    const result = await r.engine.runSync("c1");
    expect(r.sendBatch.mock.calls.map(([, items, session]) => [items.length, session])).toEqual([
      [25, "stored-session"],
      [1, "stored-session"],
    ]);
    expect(result).toMatchObject({
      synced: 1,
      failed: 25,
      session_id: "sess-1",
      errors: ["sync batch failed (502): Bad Gateway"],
    });
    expect(localStorage.getItem(SYNC_SESSION_PREFIX + "c1")).toBe("sess-1");
    const items = await r.outbox.listQueuedSubmissions("c1");
    expect(items.filter((i) => i.status === "failed")).toHaveLength(25);
    expect(items[0]).toMatchObject({
      attempts: 1,
      error: "sync batch failed (502): Bad Gateway",
      last_attempt_at: new Date(T0).toISOString(),
    });
    expect(items[25]).toMatchObject({
      status: "synced",
      server_id: "srv-id-025",
      sequence: 1,
      sync_session_id: "sess-1",
      attempts: 1,
    });
    expect(items[25].error).toBeUndefined();
  });

  it("applies each entry: missing, already synced, refused for good, refused for now", async () => {
    const r = rig((_c, items) => ({
      session_id: "sess-2",
      results: [
        { client_id: items[1].client_id, status: "already_synced", server_id: 41, sequence: 7 },
        {
          client_id: items[2].client_id,
          status: "invalid",
          error: "station 999 is not in this campaign",
          retryable: false,
        },
        { client_id: items[3].client_id, status: "error", error: "database busy" },
        { client_id: "someone-else", status: "synced" },
      ],
    }));
    await queueReady(r, 4);
    const result = await r.engine.runSync("c1");
    expect(result).toMatchObject({ synced: 0, skipped: 1, failed: 3 });
    const [missing, already, rejected, retry] = await r.outbox.listQueuedSubmissions("c1");
    expect(missing).toMatchObject({
      status: "failed",
      error: "no result for submission",
      sync_session_id: "sess-2",
    });
    expect(already).toMatchObject({ status: "synced", server_id: 41, sequence: 7 });
    expect(rejected).toMatchObject({
      status: "rejected",
      error: "station 999 is not in this campaign",
    });
    expect(retry).toMatchObject({ status: "failed", error: "database busy" });
    // A rejected record is never sent again; the failed ones wait for their back-off.
    vi.setSystemTime(T0 + 10000);
    r.sendBatch.mockClear();
    await r.engine.runSync("c1");
    expect(r.sendBatch.mock.calls[0][1].map((i: QueuedSubmission) => i.client_id)).toEqual([
      missing.client_id,
      retry.client_id,
    ]);
  });

  it("uploads kept photos first, deleting them once stored, and records a missing photo", async () => {
    const r = rig();
    await r.outbox.enqueueSubmission({
      clientID: "with-photo",
      campaignID: "c1",
      payload: payload(1),
      photoBlob: { blob: new Blob(["jpeg"]), filename: "f.png", contentType: "image/png" },
    });
    await r.outbox.enqueueSubmission({
      clientID: "no-photo-xyz",
      campaignID: "c1",
      payload: payload(2),
    });
    const result = await r.engine.runSync("c1");
    expect(result).toMatchObject({
      uploaded: 1,
      synced: 1,
      failed: 1,
      errors: ["no-photo: photo blob missing"],
    });
    expect(r.upload.mock.calls[0][0]).toMatchObject({
      campaignId: "c1",
      stationId: 1,
      prepared: { contentType: "image/png", filename: "f.png" },
    });
    expect(await r.store.getPhoto("with-photo")).toBeUndefined();
    const byId = Object.fromEntries(
      (await r.outbox.listQueuedSubmissions()).map((i) => [i.client_id, i]),
    );
    expect(byId["with-photo"]).toMatchObject({
      status: "synced",
      photo_object_key: "photo-key",
      photo_public_url: "http://s/photo-key",
    });
    expect(byId["no-photo-xyz"]).toMatchObject({
      status: "failed",
      attempts: 1,
      error: "photo blob missing",
    });
  });

  it("runs once in the whole console: a second call joins the running run", async () => {
    let release: () => void = () => undefined;
    const r = rig();
    await queueReady(r, 1);
    await queueReady(r, 1, "c2");
    r.sendBatch.mockImplementationOnce(
      (_c: string, items: QueuedSubmission[]) =>
        new Promise((resolve) => {
          release = () =>
            resolve({
              session_id: "s",
              results: [{ client_id: items[0].client_id, status: "synced" }],
            });
        }),
    );
    const first = r.engine.runSync("c1");
    await vi.waitFor(() => expect(r.sendBatch).toHaveBeenCalledTimes(1));
    const second = r.engine.runSync("c2", { force: true });
    release();
    expect(await second).toBe(await first);
    expect(r.sendBatch).toHaveBeenCalledTimes(1);
  });

  it("ends in phase error with the message when the outbox cannot be read", async () => {
    const r = rig();
    vi.spyOn(r.outbox, "listQueuedSubmissions").mockRejectedValue(new Error("store gone"));
    const result = await r.engine.runSync("c1");
    expect(result.errors).toEqual(["store gone"]);
    expect(r.engine.getSyncState()).toMatchObject({ phase: "error", lastError: "store gone" });
  });
});

describe("outbox", () => {
  it("a failed record enqueued again loses its error and last attempt, keeps its attempts, and is due at once", async () => {
    const r = rig();
    await queueReady(r, 1);
    await r.outbox.updateQueuedSubmission("id-000", {
      status: "failed",
      attempts: 3,
      last_attempt_at: new Date(T0).toISOString(),
      error: "x",
    });
    vi.setSystemTime(T0 + 1000);
    const again = await r.outbox.enqueueSubmission({
      clientID: "id-000",
      campaignID: "c1",
      payload: payload(100),
    });
    expect(again).toMatchObject({
      status: "awaiting_sync",
      attempts: 3,
      photo_object_key: "k0",
      created_at: new Date(T0).toISOString(),
    });
    expect(again.error).toBeUndefined();
    expect(isDue(again, T0 + 1000)).toBe(true);
  });

  it("a record in another status keeps it when enqueued again", async () => {
    const r = rig();
    await queueReady(r, 1);
    await r.outbox.updateQueuedSubmission("id-000", { status: "synced" });
    const again = await r.outbox.enqueueSubmission({
      clientID: "id-000",
      campaignID: "c1",
      payload: payload(7),
    });
    expect(again).toMatchObject({ status: "synced", payload: { station_id: 7 } });
  });

  it("returns records that a stopped console left uploading or syncing to a sendable status on first open", async () => {
    const store = createMemoryOutboxStore();
    const base = {
      campaign_id: "c1",
      payload: payload(1),
      attempts: 2,
      created_at: "a",
      updated_at: "a",
    };
    await store.putItem({ ...base, client_id: "u", status: "uploading" });
    await store.putItem({ ...base, client_id: "s", status: "syncing", photo_object_key: "k" });
    await store.putItem({ ...base, client_id: "r", status: "rejected", photo_object_key: "k" });
    const outbox = createSubmissionOutbox(async () => store);
    const statuses = Object.fromEntries(
      (await outbox.listQueuedSubmissions()).map((i) => [i.client_id, [i.status, i.attempts]]),
    );
    expect(statuses).toEqual({ u: ["pending", 2], s: ["awaiting_sync", 2], r: ["rejected", 2] });
  });

  it("notifies a new listener with the current list, and every listener after each write", async () => {
    const r = rig();
    const seen: number[] = [];
    r.outbox.subscribeOutbox((items) => seen.push(items.length));
    await vi.waitFor(() => expect(seen).toEqual([0]));
    await queueReady(r, 2);
    expect(seen).toEqual([0, 1, 2]);
  });
});

describe("pruneSynced", () => {
  it("removes synced records updated at least an hour ago, and nothing else", async () => {
    const r = rig();
    await queueReady(r, 3);
    await r.outbox.updateQueuedSubmission("id-000", { status: "synced" });
    vi.setSystemTime(T0 + 1);
    await r.outbox.updateQueuedSubmission("id-001", { status: "synced" });
    await r.outbox.updateQueuedSubmission("id-002", { status: "rejected" });
    vi.setSystemTime(T0 + 3600000);
    expect(await r.engine.pruneSynced("c1")).toBe(1);
    expect((await r.outbox.listQueuedSubmissions()).map((i) => i.client_id)).toEqual([
      "id-001",
      "id-002",
    ]);
  });
});

describe("accounts", () => {
  async function queueOwned(r: Rig, owners: (string | undefined)[], campaign = "c1") {
    for (const [i, owner] of owners.entries()) {
      await r.outbox.enqueueSubmission({
        clientID: `${campaign}-${owner ?? "none"}-${i}`,
        campaignID: campaign,
        payload: payload(100 + i),
        photo: uploaded(`k${i}`),
        ...(owner ? { ownerID: owner } : {}),
      });
    }
  }

  it.each([
    { account: "alice", sent: ["c1-alice-0", "c1-none-2"] },
    { account: "bob", sent: ["c1-bob-1", "c1-none-2"] },
    { account: null, sent: ["c1-none-2"] },
  ])("$account sends only its own forms and those without an owner", async ({ account, sent }) => {
    const r = rig();
    await queueOwned(r, ["alice", "bob", undefined]);
    r.engine.setAccount(account);
    await r.engine.runSync("c1", { force: true });
    const sentIds = r.sendBatch.mock.calls.flatMap(([, items]) =>
      (items as QueuedSubmission[]).map((item) => item.client_id),
    );
    expect(sentIds).toEqual(sent);
    const untouched = (await r.outbox.listQueuedSubmissions()).filter(
      (item) => !sent.includes(item.client_id),
    );
    expect(untouched.map((item) => item.status)).toEqual(untouched.map(() => "awaiting_sync"));
  });

  it("stops a run before its next request when the account changes", async () => {
    const r = rig((_campaign, items) => {
      // The user signs out while the first batch is on its way.
      r.engine.setAccount(null);
      return {
        session_id: "s",
        results: items.map((item) => ({ client_id: item.client_id, status: "synced" })),
      };
    });
    await queueOwned(
      r,
      Array.from({ length: 26 }, () => "alice"),
    );
    r.engine.setAccount("alice");
    await r.engine.runSync("c1", { force: true });
    expect(r.sendBatch).toHaveBeenCalledTimes(1);
    const statuses = (await r.outbox.listQueuedSubmissions()).map((item) => item.status);
    expect(statuses.filter((status) => status === "synced")).toHaveLength(25);
    expect(statuses.filter((status) => status === "awaiting_sync")).toHaveLength(1);
  });

  it("the console-wide loop sends every campaign with forms of the signed-in account", async () => {
    const r = rig();
    await queueOwned(r, ["alice"], "c1");
    await queueOwned(r, ["alice"], "c2");
    await queueOwned(r, ["bob"], "c3");
    r.engine.setAccount("alice");
    const stop = r.engine.startSyncLoop();
    await vi.waitFor(() =>
      expect(r.sendBatch.mock.calls.map(([campaign]) => campaign).sort()).toEqual(["c1", "c2"]),
    );
    stop();
  });
});
