import { act, cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { QueuedSubmission, SubmissionStatus } from "../platform";
import { createSubmissionOutbox } from "./outbox";
import { createMemoryOutboxStore } from "./outboxStore";
import { QueueList } from "./QueueList";
import {
  bannerContent,
  queueAge,
  queueSubtitle,
  queueTitle,
  shortError,
  summarize,
} from "./queueText";
import { createSyncEngine } from "./syncEngine";
import { SyncStatusBanner } from "./SyncStatusBanner";

const NOW = Date.parse("2026-08-09T12:00:00.000Z");

function record(status: SubmissionStatus, over: Partial<QueuedSubmission> = {}): QueuedSubmission {
  return {
    client_id: `id-${status}`,
    campaign_id: "c1",
    payload: {
      agent_id: "a",
      station_id: 42,
      form_data: {},
      gps_lat: null,
      gps_lng: null,
      queued_at: new Date(NOW).toISOString(),
    },
    status,
    attempts: 0,
    created_at: new Date(NOW).toISOString(),
    updated_at: new Date(NOW).toISOString(),
    ...over,
  };
}

describe("queue wording", () => {
  it.each([
    [{ station_name: " Kibra Primary ", station_code: "047 " }, "Kibra Primary (047)"],
    [{ station_name: "Kibra Primary" }, "Kibra Primary"],
    [{ station_code: "047" }, "Station 047"],
    [{ station_name: "  " }, "Station #42"],
  ])("title of %j is %s", (extra, title) => {
    const item = record("pending");
    item.payload = { ...item.payload, ...extra };
    expect(queueTitle(item)).toBe(title);
  });

  it.each([
    ["Bucket not found", "upload storage is not configured"],
    ["Failed to fetch", "network failed during sync"],
    ["network 401 during upload", "network failed during sync"],
    ["sync batch failed (401): Unauthorized", "session or upload permission was rejected"],
    ["x".repeat(121), `${"x".repeat(117)}...`],
    ["station closed", "station closed"],
  ])("error %s reads %s", (text, short) => {
    expect(shortError(text)).toBe(short);
  });

  it("subtitle joins status, agent, attempts and the shortened error", () => {
    const item = record("failed", { attempts: 2, error: "Failed to fetch" });
    item.payload.agent_name = " Achieng Otieno ";
    expect(queueSubtitle(item)).toBe(
      "Failed - will retry - Achieng Otieno - attempt 2 - network failed during sync",
    );
    expect(queueSubtitle(record("rejected"))).toBe("Rejected - needs attention");
    const others = record("failed", { owner_id: "bob" });
    expect(queueSubtitle(others, "alice")).toBe(
      "Waiting for the account that captured it to sign in",
    );
    expect(queueSubtitle(others, "bob")).toBe("Failed - will retry");
  });

  it.each([
    [29999, "just now"],
    [30000, "1m ago"],
    [59 * 60000 + 29999, "59m ago"],
    [89 * 60000, "1h ago"],
    [90 * 60000, "2h ago"],
    [23 * 3600000 + 29 * 60000, "23h ago"],
    [36 * 3600000, "2d ago"],
  ])("age of %i ms reads %s", (elapsed, text) => {
    expect(queueAge(new Date(NOW - elapsed).toISOString(), NOW)).toBe(text);
  });

  it("an unreadable time has no age", () => {
    expect(queueAge("yesterday", NOW)).toBe("");
  });
});

describe("banner wording", () => {
  it.each([
    {
      online: false,
      phase: "idle",
      items: [record("pending")],
      kind: "offline",
      title: "Offline - 1 submission queued",
    },
    { online: false, phase: "idle", items: [], kind: "offline", title: "You are offline" },
    {
      online: true,
      phase: "syncing",
      items: [record("syncing")],
      kind: "syncing",
      title: "Syncing 1 submission…",
    },
    {
      online: true,
      phase: "done",
      items: [record("failed")],
      kind: "failed",
      title: "1 submission failed to sync",
    },
    {
      online: true,
      phase: "done",
      items: [record("awaiting_sync"), record("pending", { client_id: "b" })],
      kind: "pending",
      title: "2 submissions waiting to sync",
    },
    {
      online: true,
      phase: "done",
      items: [record("synced")],
      kind: "synced",
      title: "All submissions synced",
    },
    {
      online: true,
      phase: "done",
      items: [record("rejected")],
      kind: "attention",
      title: "1 submission needs attention",
    },
    {
      online: true,
      phase: "done",
      items: [record("synced"), record("synced", { client_id: "s2" }), record("rejected")],
      kind: "attention",
      title: "1 submission needs attention",
    },
    {
      online: true,
      phase: "done",
      items: [record("pending", { owner_id: "bob" }), record("synced")],
      kind: "waiting_for_owner",
      title: "1 submission waiting for its owner",
    },
    {
      online: true,
      phase: "done",
      items: [record("pending", { owner_id: "alice" }), record("pending", { client_id: "b" })],
      kind: "pending",
      title: "2 submissions waiting to sync",
    },
  ] as const)("$kind: $title", ({ online, phase, items, kind, title }) => {
    const content = bannerContent(online, phase, summarize([...items], "alice"), [...items]);
    expect(content).toMatchObject({ kind, title });
  });

  it.each([
    { online: false, phase: "idle", status: "pending", kind: "offline" },
    { online: true, phase: "syncing", status: "syncing", kind: "syncing" },
    { online: true, phase: "done", status: "failed", kind: "failed" },
    { online: true, phase: "done", status: "awaiting_sync", kind: "pending" },
  ] as const)("a refused form is named beside $kind", ({ online, phase, status, kind }) => {
    const items = [record(status), record("rejected"), record("rejected", { client_id: "r2" })];
    const content = bannerContent(online, phase, summarize(items), items);
    expect(content.kind).toBe(kind);
    expect(content.detail).toMatch(/2 submissions need attention: the server refused them\.$/);
  });

  it("explains the oldest failed record's error", () => {
    const items = [
      record("failed", {
        client_id: "new",
        created_at: "2026-08-09T11:00:00.000Z",
        error: "Bucket not found",
      }),
      record("failed", {
        client_id: "old",
        created_at: "2026-08-09T10:00:00.000Z",
        error: "sync batch failed (403): x",
      }),
    ];
    expect(bannerContent(true, "done", summarize(items), items).detail).toBe(
      "The session or upload permission was rejected. Tap retry after fixing it.",
    );
    expect(bannerContent(true, "done", summarize([record("synced")]), []).detail).toBe(
      "1 submission is saved on the server.",
    );
  });
});

describe("queue list and banner", () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  async function wiring(items: QueuedSubmission[]) {
    const store = createMemoryOutboxStore();
    for (const item of items) await store.putItem(item);
    const outbox = createSubmissionOutbox(async () => store);
    const sendBatch = vi.fn(async () => ({ session_id: "s", results: [] }));
    const engine = createSyncEngine({ outbox, upload: vi.fn(), sendBatch, isOnline: () => true });
    return { outbox, engine, store, sendBatch };
  }

  it("shows the 5 newest of 7 records, newest first, with dismiss for synced ones only", async () => {
    const items = Array.from({ length: 7 }, (_, i) =>
      record(i === 6 ? "synced" : i === 5 ? "rejected" : "pending", {
        client_id: `r${i}`,
        created_at: new Date(NOW + i * 1000).toISOString(),
      }),
    );
    const w = await wiring(items);
    render(<QueueList campaignId="c1" limit={5} wiring={w} />);
    const list = await screen.findByTestId("offline-queue-list");
    const rows = within(list).getAllByRole("listitem");
    expect(rows.map((row) => row.dataset.testid)).toEqual(
      ["r6", "r5", "r4", "r3", "r2"].map((id) => `offline-queue-item-${id}`),
    );
    expect(rows[1].dataset.status).toBe("rejected");
    expect(rows[1]).toHaveTextContent("Rejected - needs attention");
    expect(screen.queryByTestId("offline-queue-dismiss-r5")).toBeNull();
    await userEvent.click(screen.getByTestId("offline-queue-dismiss-r6"));
    await vi.waitFor(() => expect(screen.queryByTestId("offline-queue-item-r6")).toBeNull());
    expect(await w.store.getItem("r6")).toBeUndefined();
  });

  it("removes a refused or failed form only after a confirmation", async () => {
    const w = await wiring([
      record("rejected", { client_id: "r1", error: "too many votes" }),
      record("failed", { client_id: "f1" }),
      record("pending", { client_id: "p1" }),
    ]);
    render(<QueueList campaignId="c1" wiring={w} />);
    await screen.findByTestId("offline-queue-list");
    expect(screen.queryByTestId("offline-queue-remove-p1")).toBeNull();
    await userEvent.click(screen.getByTestId("offline-queue-remove-r1"));
    await userEvent.click(screen.getByTestId("offline-queue-remove-cancel-r1"));
    expect(await w.store.getItem("r1")).toBeDefined();
    for (const id of ["r1", "f1"]) {
      await userEvent.click(screen.getByTestId(`offline-queue-remove-${id}`));
      await userEvent.click(screen.getByTestId(`offline-queue-remove-confirm-${id}`));
      await vi.waitFor(() => expect(screen.queryByTestId(`offline-queue-item-${id}`)).toBeNull());
      expect(await w.store.getItem(id)).toBeUndefined();
    }
    expect(screen.getByTestId("offline-queue-item-p1")).toBeInTheDocument();
  });

  it("shows the empty text once read", async () => {
    const w = await wiring([]);
    render(<QueueList campaignId="c1" emptyText="Nothing here." wiring={w} />);
    expect(await screen.findByTestId("offline-queue-empty")).toHaveTextContent("Nothing here.");
  });

  it("the banner runs the loop for its campaign and shows what failed, with a retry", async () => {
    const w = await wiring([
      record("failed", { client_id: "f1", photo_object_key: "k", error: "Failed to fetch" }),
    ]);
    render(<SyncStatusBanner campaignId="c1" wiring={w} />);
    // The loop's first trigger sends the due record; the stand-in service answers without a result for it.
    await vi.waitFor(() => expect(w.sendBatch).toHaveBeenCalledTimes(1));
    const banner = await screen.findByTestId("sync-status-banner");
    await vi.waitFor(() => expect(banner.dataset.state).toBe("failed"));
    expect(banner).toHaveTextContent("1 submission failed to sync");
    expect(banner).toHaveTextContent("The last sync attempt failed. Tap retry after fixing it.");
    await act(async () => {
      await userEvent.click(screen.getByTestId("sync-status-retry"));
    });
    await vi.waitFor(() => expect(w.sendBatch).toHaveBeenCalledTimes(2));
  });
});
