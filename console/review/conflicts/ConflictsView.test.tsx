import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { json, server } from "../fakeApiForTests";
import { ConflictsView } from "./ConflictsView";
import type { Conflict } from "./records";

vi.mock("../../api", async (original) => ({
  ...(await original<typeof import("../../api")>()),
  apiFetch: (await import("../fakeApiForTests")).fakeApiFetch,
}));

const conflict = (id: string, station: number): Conflict => ({
  id,
  campaign_id: "c1",
  station_id: station,
  station_name: `Station ${station}`,
  station_code: `047/${station}`,
  original_id: `${id}-a`,
  duplicate_id: `${id}-b`,
  original_agent_id: "agent-1",
  duplicate_agent_id: "agent-2",
  is_same_agent: false,
  conflict_type: "vote_discrepancy",
  status: "pending",
  metadata: { gps_distance_meters: 12345 },
  created_at: "2026-08-09T07:00:00.000Z",
});

let stored: Conflict[];

beforeEach(() => {
  stored = [conflict("k1", 1), conflict("k2", 2)];
  server.requests = [];
  server.handle = (method, path, body) => {
    const url = new URL(path, "http://x");
    const base = "/api/tallyvane/campaigns/c1/conflicts";
    if (url.pathname === base) {
      const status = url.searchParams.get("status");
      return json({ conflicts: stored.filter((c) => !status || c.status === status) });
    }
    if (url.pathname === `${base}/stats`) {
      const pending = stored.filter((c) => c.status === "pending").length;
      return json({
        total: 2,
        pending,
        auto_resolved: 0,
        manual_resolved: 2 - pending,
        same_agent: 0,
        different_agent: 2,
      });
    }
    const resolve = new RegExp(`^${base}/([^/]+)/resolve$`).exec(url.pathname);
    if (resolve && method === "POST") {
      const record = stored.find((c) => c.id === resolve[1])!;
      record.status = "manual_resolved";
      record.resolution = (body as { resolution: string }).resolution;
      return json({ message: "Kept the second submission." });
    }
    const single = new RegExp(`^${base}/([^/]+)$`).exec(url.pathname);
    if (single) {
      const record = stored.find((c) => c.id === single[1])!;
      return json({
        conflict: record,
        original: {
          id: record.original_id,
          agent_name: "Amina",
          form_data: { "10": 5, "2": 40, "1": 100 },
        },
        duplicate: {
          id: record.duplicate_id,
          agent_name: "Baraka",
          form_data: { "1": 100, "2": 41 },
          is_active: false,
        },
        audit_log: [
          {
            id: "a1",
            action: "detected",
            details: { reason: "vote_discrepancy", strategy: "needs_person" },
            actor_id: "system-actor-1",
            created_at: record.created_at,
          },
        ],
      });
    }
    return json({}, 404);
  };
});

afterEach(cleanup);

describe("conflicts view", () => {
  it("compares the two submissions key by key and highlights the mismatches", async () => {
    render(
      <MemoryRouter>
        <ConflictsView campaignId="c1" can={() => true} onChanged={() => undefined} />
      </MemoryRouter>,
    );
    const detail = await screen.findByTestId("conflict-detail");
    expect(within(detail).getByText("12.35 km")).toBeInTheDocument();
    const first = await within(detail).findByRole("region", { name: "First submission" });
    const rows = within(first)
      .getAllByRole("row")
      .map((row) => row.textContent);
    expect(rows).toEqual(["Candidate 1100", "Candidate 240", "Candidate 105", "Total145"]);
    const second = within(detail).getByRole("region", { name: "Second submission" });
    expect(
      within(second)
        .getAllByRole("row")
        .filter((row) => row.hasAttribute("data-mismatch"))
        .map((row) => row.textContent),
    ).toEqual(["Candidate 241", "Candidate 100"]);
    expect(within(second).getByText("No (deactivated)")).toBeInTheDocument();
    expect(
      within(detail).getByText(/Strategy: needs person\. vote_discrepancy/),
    ).toBeInTheDocument();
    expect(within(detail).getByText("Actor: system-a…")).toBeInTheDocument();
  });

  it("resolves with a note: the conflict leaves the pending list and the next is selected", async () => {
    const onChanged = vi.fn();
    render(
      <MemoryRouter>
        <ConflictsView campaignId="c1" can={() => true} onChanged={onChanged} />
      </MemoryRouter>,
    );
    const detail = await screen.findByTestId("conflict-detail");
    const note = within(detail).getByRole("textbox", {
      name: "Decision notes (required, will be saved to audit log)",
    });
    const confirm = within(detail).getByRole("button", { name: "Confirm resolution" });
    await userEvent.type(note, "   ");
    expect(confirm).toBeDisabled();

    await userEvent.click(within(detail).getByRole("button", { name: "Keep second" }));
    await userEvent.clear(note);
    await userEvent.type(note, "  The second form matches the paper. ");
    await userEvent.click(confirm);

    await waitFor(() => expect(onChanged).toHaveBeenCalled());
    expect(server.requests.find((r) => r.method === "POST")).toMatchObject({
      path: "/api/tallyvane/campaigns/c1/conflicts/k1/resolve",
      body: { action: "accept_duplicate", resolution: "The second form matches the paper." },
    });
    const list = screen.getByRole("list", { name: "Conflicts" });
    await waitFor(() => expect(within(list).getAllByRole("button")).toHaveLength(1));
    expect(within(list).getByRole("button")).toHaveAttribute("aria-current", "true");
    expect(within(list).getByRole("button")).toHaveTextContent("Station 2");
  });
  it("narrows the list by type and agent, and exports under the same filters", async () => {
    stored[1] = { ...conflict("k2", 2), is_same_agent: true, conflict_type: "gps_mismatch" };
    URL.createObjectURL = vi.fn(() => "blob:test");
    URL.revokeObjectURL = vi.fn();
    const saved = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => {});
    const plain = server.handle;
    server.handle = (method, path, body) =>
      path.includes("/export.csv") ? new Response("id\n") : plain(method, path, body);
    render(
      <MemoryRouter>
        <ConflictsView campaignId="c1" can={() => true} onChanged={() => undefined} />
      </MemoryRouter>,
    );
    const list = await screen.findByRole("list", { name: "Conflicts" });
    expect(within(list).getAllByRole("button")).toHaveLength(2);

    await userEvent.selectOptions(
      screen.getByRole("combobox", { name: "Filter by agent" }),
      "Same agent",
    );
    expect(
      within(list)
        .getAllByRole("button")
        .map((row) => row.textContent),
    ).toEqual([expect.stringContaining("Station 2")]);
    await userEvent.selectOptions(
      screen.getByRole("combobox", { name: "Filter by conflict type" }),
      "Vote discrepancy",
    );
    expect(await screen.findByText("No pending conflicts")).toBeInTheDocument();

    await userEvent.click(screen.getByRole("button", { name: "Export" }));
    await userEvent.click(await screen.findByRole("menuitem", { name: /Conflicts CSV/ }));
    await waitFor(() => expect(saved).toHaveBeenCalled());
    const exported = server.requests.find((r) => r.path.includes("/export.csv"));
    const url = new URL(exported!.path, "http://x");
    expect([url.pathname, ...url.searchParams]).toEqual([
      "/api/tallyvane/campaigns/c1/conflicts/export.csv",
      ["status", "pending"],
      ["type", "vote_discrepancy"],
      ["same_agent", "true"],
    ]);
    saved.mockRestore();
  });
});

describe("demo conflicts", () => {
  it("lists the two pending conflicts and builds both submissions from the demo agents", async () => {
    render(
      <MemoryRouter>
        <ConflictsView campaignId="demo" can={() => true} onChanged={() => undefined} />
      </MemoryRouter>,
    );
    const detail = await screen.findByTestId("conflict-detail");
    expect(
      within(screen.getByRole("list", { name: "Conflicts" })).getAllByRole("button"),
    ).toHaveLength(2);
    const first = await within(detail).findByRole("region", { name: "First submission" });
    expect(first).toHaveTextContent("Cynthia Chebet");
    expect(within(detail).getByRole("region", { name: "Second submission" })).toHaveTextContent(
      "David Mwangi",
    );
    const mismatched = within(first)
      .getAllByRole("row")
      .filter((row) => row.hasAttribute("data-mismatch"))
      .map((row) => row.textContent);
    expect(mismatched).toEqual(["Candidate NIA186"]);
    expect(server.requests).toEqual([]);
  });
});
