import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RequestError } from "../api";
import type { OutboxStore } from "./outboxStore";

const rig = vi.hoisted(() => ({
  store: null as OutboxStore | null,
  persistent: true,
  online: true,
  submitDirect: null as unknown as ReturnType<
    typeof vi.fn<(...args: unknown[]) => Promise<unknown>>
  >,
  runSync: null as unknown as ReturnType<typeof vi.fn<(...args: unknown[]) => Promise<unknown>>>,
}));

vi.mock("./outbox", async (importOriginal) => {
  const original = await importOriginal<typeof import("./outbox")>();
  return {
    ...original,
    // Each test's store and persistence, looked up at every call.
    outbox: original.createSubmissionOutbox(
      async () =>
        new Proxy({} as OutboxStore, {
          get: (_target, name) =>
            name === "persistent" ? rig.persistent : (rig.store as never)[name],
        }),
    ),
  };
});

vi.mock("./syncEngine", async (importOriginal) => {
  const original = await importOriginal<typeof import("./syncEngine")>();
  return {
    ...original,
    syncEngine: {
      runSync: (...args: unknown[]) => rig.runSync(...args),
      startSyncLoop: () => () => undefined,
      pruneSynced: async () => 0,
      getSyncState: () => ({ phase: "idle" }),
      subscribeSyncState: (listener: (state: { phase: string }) => void) => {
        listener({ phase: "idle" });
        return () => undefined;
      },
      setAccount: () => undefined,
      getAccount: () => "alice",
    },
  };
});

vi.mock("./submitData", async (importOriginal) => {
  const original = await importOriginal<typeof import("./submitData")>();
  return {
    ...original,
    fetchCampaign: async () => ({
      name: "Campaign 2027",
      race_type: "president",
      candidate_name: "Amina",
    }),
    fetchAgents: async () => [{ id: "a1", name: "Achieng", phone: "0700", assigned_stations: [5] }],
    fetchRaces: async () => [],
    fetchStationsAndAssignments: async () => ({
      stations: [{ station_id: 5, station_name: "Kibra", station_code: "047", ward_name: "Laini" }],
      assignments: [],
    }),
    submitDirect: (...args: unknown[]) => rig.submitDirect(...args),
  };
});

// The photo panel stands in as two buttons: an uploaded photo, or one kept on the device.
vi.mock("./PhotoCapturePanel", () => ({
  PhotoCapturePanel: (props: {
    onUploaded: (photo: unknown) => void;
    onLocalCapture: (photo: unknown) => void;
  }) => (
    <div>
      <button
        type="button"
        onClick={() =>
          props.onUploaded({
            object_key: "k/1.jpg",
            public_url: "http://s/k/1.jpg",
            file_size: 3,
            content_type: "image/jpeg",
          })
        }
      >
        photo uploaded
      </button>
      <button
        type="button"
        onClick={() =>
          props.onLocalCapture({
            blob: new Blob(["x"]),
            content_type: "image/jpeg",
            filename: "f.jpg",
            file_size: 1,
          })
        }
      >
        photo kept
      </button>
    </div>
  ),
}));

const { SubmitScreen } = await import("./SubmitScreen");
const { createMemoryOutboxStore } = await import("./outboxStore");

async function fillAndSubmit(photo: "uploaded" | "kept") {
  render(
    <MemoryRouter initialEntries={["/campaigns/c1/submit"]}>
      <Routes>
        <Route path="/campaigns/:campaignId/submit" element={<SubmitScreen />} />
      </Routes>
    </MemoryRouter>,
  );
  await screen.findByTestId("submit-form");
  await userEvent.selectOptions(screen.getByTestId("submit-agent"), "a1");
  await userEvent.selectOptions(screen.getByTestId("submit-station"), "5");
  await userEvent.click(screen.getByRole("button", { name: `photo ${photo}` }));
  await userEvent.type(screen.getByTestId("vote-input-Amina"), "412");
  await userEvent.click(screen.getByTestId("submit-button"));
}

beforeEach(() => {
  rig.store = createMemoryOutboxStore();
  rig.persistent = true;
  rig.online = true;
  rig.submitDirect = vi.fn();
  rig.runSync = vi.fn(async () => ({ ran: true }));
  Object.defineProperty(navigator, "onLine", { configurable: true, get: () => rig.online });
});

afterEach(() => {
  cleanup();
});

describe("submit screen", () => {
  it.each([
    {
      online: true,
      photo: "uploaded",
      direct: "201",
      view: "submit-success",
      queued: null,
      sync: false,
    },
    {
      online: true,
      photo: "uploaded",
      direct: "network",
      view: "submit-queued",
      queued: "awaiting_sync",
      sync: false,
    },
    {
      online: true,
      photo: "uploaded",
      direct: "400",
      view: "submit-form",
      queued: null,
      sync: false,
    },
    {
      online: true,
      photo: "uploaded",
      direct: "503",
      view: "submit-queued",
      queued: "awaiting_sync",
      sync: false,
    },
    {
      online: true,
      photo: "kept",
      direct: null,
      view: "submit-queued",
      queued: "pending",
      sync: true,
    },
    {
      online: false,
      photo: "uploaded",
      direct: null,
      view: "submit-queued",
      queued: "awaiting_sync",
      sync: false,
    },
    {
      online: false,
      photo: "kept",
      direct: null,
      view: "submit-queued",
      queued: "pending",
      sync: false,
    },
  ] as const)(
    "online $online, photo $photo, direct answer $direct: $view",
    async ({ online, photo, direct, view, queued, sync }) => {
      rig.online = online;
      if (direct === "201")
        rig.submitDirect.mockResolvedValue({ station_id: 5, evidence_hash: "abcdef0123456789ff" });
      if (direct === "network")
        rig.submitDirect.mockRejectedValue(new TypeError("Failed to fetch"));
      if (direct === "400")
        rig.submitDirect.mockRejectedValue(new RequestError("too many votes", { status: 400 }));
      if (direct === "503")
        rig.submitDirect.mockRejectedValue(new RequestError("busy", { status: 503 }));
      await fillAndSubmit(photo);
      await screen.findByTestId(view);
      expect(rig.submitDirect).toHaveBeenCalledTimes(direct ? 1 : 0);
      const stored = await (rig.store as OutboxStore).allItems();
      expect(stored.map((item) => item.status)).toEqual(queued ? [queued] : []);
      if (queued) {
        expect(stored[0]).toMatchObject({
          campaign_id: "c1",
          owner_id: "alice",
          payload: { form_data: { Amina: 412 } },
        });
        expect(screen.getByText("Saved on this device")).toBeInTheDocument();
      }
      if (direct === "400") {
        expect(screen.getByRole("alert")).toHaveTextContent(
          "The server refused this form: too many votes",
        );
        expect(screen.getByTestId("vote-input-Amina")).toHaveValue("412");
      }
      expect(rig.runSync).toHaveBeenCalledTimes(sync ? 1 : 0);
    },
  );

  it("says plainly that a form kept in memory only is lost when the console closes", async () => {
    rig.persistent = false;
    rig.online = false;
    await fillAndSubmit("kept");
    expect(await screen.findByTestId("submit-queued-memory-only")).toHaveTextContent(
      "the form will be lost if the console is closed",
    );
    expect(screen.queryByText("Saved on this device")).toBeNull();
  });
});
