import { act, cleanup, configure, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Agent, Station } from "./records";
import { StationsScreen } from "./StationsScreen";

// A small in-memory service behind the API client.
const server = vi.hoisted(() => ({
  handle: (_method: string, _path: string, _body: unknown): Response | Promise<Response> =>
    new Response("{}", { status: 500 }),
  requests: [] as { method: string; path: string; body: unknown }[],
}));

vi.mock("../api", async (original) => ({
  ...(await original<typeof import("../api")>()),
  apiFetch: vi.fn(async (path: string, init: RequestInit = {}) => {
    const method = init.method ?? "GET";
    const body = typeof init.body === "string" ? JSON.parse(init.body) : undefined;
    server.requests.push({ method, path, body });
    return server.handle(method, path, body);
  }),
}));

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

function station(id: number, centre: number, owner?: Agent, status = "not_started"): Station {
  return {
    station_id: id,
    station_name: `Station ${id}`,
    station_code: `001/001/${id}`,
    registered_voters: 100,
    ward_id: 1,
    ward_name: "Ward",
    constituency_id: 1,
    constituency_name: "Kibra",
    reg_centre_id: centre,
    reg_centre_name: `Centre ${centre}`,
    station_status: owner && status === "not_started" ? "assigned" : status,
    ...(owner ? { assigned_agent_id: owner.id, assigned_agent_name: owner.name } : {}),
  };
}

function agent(id: string, name: string): Agent {
  return {
    id,
    campaign_id: "c1",
    name,
    phone: "",
    email: "",
    assigned_stations: [],
    status: "active",
    campaign_role: "campaign_agent",
    field_roles: [],
    created_at: "2027-01-01T00:00:00Z",
  };
}

// The register: Amina holds 1 and 9 (9 lies outside most searches), Brian holds 3.
function fakeRegister() {
  const amina = agent("ag-1", "Amina");
  const brian = agent("ag-2", "Brian");
  const owners = new Map<number, Agent>([
    [1, amina],
    [9, amina],
    [3, brian],
  ]);
  const status = new Map<number, string>([[4, "supervisor_required"]]);
  const all = () =>
    [1, 2, 3, 4, 9].map((id) => station(id, id === 9 ? 90 : 10, owners.get(id), status.get(id)));
  server.handle = (method, path, body) => {
    const url = new URL(path, "http://x");
    const tail = url.pathname.replace("/api/tallyvane/campaigns/c1", "");
    if (method === "GET" && tail === "")
      return json({
        id: "c1",
        name: "Kibra race",
        race_type: "mp",
        constituency_name: "Kibra",
        station_count: 5,
      });
    if (method === "GET" && tail === "/races") return json({ races: [{ id: "r1", label: "MP" }] });
    if (method === "GET" && tail === "/agents") {
      return json({
        agents: [amina, brian].map((a) => ({
          ...a,
          assigned_stations: [...owners].filter(([, o]) => o.id === a.id).map(([id]) => id),
        })),
      });
    }
    if (method === "GET" && tail === "/stations") {
      const q = (url.searchParams.get("q") ?? "").trim();
      return json({ stations: all().filter((s) => !q || s.station_name.includes(q)) });
    }
    if (method === "GET" && tail === "/assignments") {
      return json({
        assignments: [...owners].map(([id, o]) => ({
          agent_id: o.id,
          agent_name: o.name,
          station_id: id,
        })),
        unassigned_stations: 5 - owners.size,
      });
    }
    const put = tail.match(/^\/agents\/([^/]+)\/stations$/);
    if (method === "PUT" && put) {
      const ids = (body as { station_ids: number[] }).station_ids;
      const taker = put[1] === amina.id ? amina : brian;
      const taken = ids.find((id) => owners.has(id) && owners.get(id)!.id !== taker.id);
      if (taken)
        return json(
          { error: `Station ${taken} is already assigned to ${owners.get(taken)!.name}.` },
          409,
        );
      for (const [id, o] of [...owners]) if (o.id === taker.id) owners.delete(id);
      ids.forEach((id) => owners.set(id, taker));
      return json({});
    }
    const resolve = tail.match(/^\/stations\/(\d+)\/resolve$/);
    if (method === "POST" && resolve) {
      status.set(Number(resolve[1]), "escalated");
      return json({});
    }
    return json({ error: "no such route" }, 404);
  };
  return { amina, brian, owners };
}

function renderScreen(campaignId: string, capabilities: string[]) {
  return render(
    <MemoryRouter>
      <StationsScreen campaignId={campaignId} can={(c) => capabilities.includes(c)} />
    </MemoryRouter>,
  );
}

const MANAGER = ["campaign.read", "agents.manage", "export"];

function tileDetails() {
  return screen.getAllByTestId("station-tile").map((tile) => tile.textContent);
}

// Answers are drawn as transitions; give a busy machine time to draw them.
configure({ asyncUtilTimeout: 5000 });

beforeEach(() => {
  server.requests = [];
});
afterEach(() => {
  cleanup();
});

describe("stations screen", { timeout: 30_000 }, () => {
  it("shows the demonstration register read-only with its figures and no request", async () => {
    renderScreen("demo", ["campaign.read", "export"]);
    await screen.findAllByTestId("station-row");
    expect(tileDetails()).toEqual([
      "Visible stations81,246 in campaign",
      "Assigned coverage75%6 saved assignments",
      "Unassigned22 total open",
      "Assigned voters4,1945,205 visible voters",
    ]);
    expect(screen.getAllByTestId("station-tile")[1].querySelector("[data-tone]")).toHaveAttribute(
      "data-tone",
      "warning",
    );
    expect(screen.getByText(/National scope/)).toBeInTheDocument();
    expect(screen.getByTestId("stations-open-count")).toHaveTextContent("2 unassigned stations");
    expect(screen.queryByText("What needs attention now")).toBeNull();
    expect(screen.queryByText("Select agent")).toBeNull();
    expect(screen.queryByRole("checkbox")).toBeNull();
    expect(screen.getByRole("button", { name: /Export/ })).toBeInTheDocument();
    expect(server.requests).toEqual([]);
  });

  it("sends every search as typed and shows only the newest answer", async () => {
    fakeRegister();
    const slow: ((r: Response) => void)[] = [];
    const plain = server.handle;
    server.handle = (method, path, body) => {
      // The stations answer for "Station 1" arrives after the one for "Station 12".
      if (path.includes("q=+Station+1") && !path.includes("q=+Station+12")) {
        return new Promise((resolve) =>
          slow.push(() => resolve(plain(method, path, body) as Response)),
        );
      }
      return plain(method, path, body);
    };
    const user = userEvent.setup();
    renderScreen("c1", ["campaign.read"]);
    await screen.findAllByTestId("station-row");
    await user.type(screen.getByPlaceholderText("Search stations..."), " Station 12");
    const searches = server.requests
      .filter((r) => r.path.includes("/stations?"))
      .map((r) => new URL(r.path, "http://x").searchParams.get("q"));
    expect(searches).toEqual([
      " ",
      " S",
      " St",
      " Sta",
      " Stat",
      " Stati",
      " Statio",
      " Station",
      " Station ",
      " Station 1",
      " Station 12",
    ]);
    await screen.findByText("No stations match this search");
    await act(async () => slow.forEach((release) => release(new Response())));
    expect(screen.getByText("No stations match this search")).toBeInTheDocument();
    expect(screen.queryAllByTestId("station-row")).toHaveLength(0);
  });

  it("lets a manager assign a whole centre, keeps stations outside the search, and saves the full set", async () => {
    fakeRegister();
    const user = userEvent.setup();
    renderScreen("c1", MANAGER);
    await user.click(await screen.findByRole("button", { name: /Amina/ }));
    expect(screen.getByTestId("stations-save-bar")).toHaveTextContent("2 stations for Amina");

    // Search hides station 9, which Amina keeps.
    await user.type(screen.getByPlaceholderText("Search stations..."), "Station");
    await screen.findAllByTestId("station-row");
    const rows = () => screen.getAllByTestId("station-row");
    const row = (id: number) => rows().find((r) => r.dataset.stationId === String(id))!;
    expect(within(row(3)).getByRole("checkbox")).toBeDisabled();
    expect(row(3)).toHaveClass("opacity-50");
    await user.click(row(3));
    expect(within(row(3)).getByRole("checkbox")).not.toBeChecked();

    expect(screen.getByText("Assign whole centre")).toBeInTheDocument();
    const chip = screen.getByRole("button", { name: "Centre 10 · 4" });
    expect(chip).toHaveAttribute("aria-pressed", "false");
    await user.click(chip);
    expect(chip).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByTestId("stations-save-bar")).toHaveTextContent("4 stations for Amina");

    await user.click(screen.getByRole("button", { name: "Save assignment" }));
    await waitFor(() => expect(server.requests.some((r) => r.method === "PUT")).toBe(true));
    const put = server.requests.find((r) => r.method === "PUT")!;
    expect(put.path).toBe("/api/tallyvane/campaigns/c1/agents/ag-1/stations");
    expect(put.body).toEqual({ station_ids: [1, 2, 4, 9] });
    await waitFor(() => expect(tileDetails()[2]).toBe("Unassigned00 total open"));
    expect(screen.getByTestId("stations-save-bar")).toHaveTextContent("4 stations for Amina");
  });

  it.each([
    // What changes on the server while the manager types in the search.
    { change: "nothing", edit: () => {}, saveBar: "3 stations for Amina", ticked: true },
    {
      change: "another agent's stations",
      edit: ({ owners, brian }: ReturnType<typeof fakeRegister>) => owners.set(4, brian),
      saveBar: "3 stations for Amina",
      ticked: true,
    },
    {
      change: "the selected agent's own stations",
      edit: ({ owners }: ReturnType<typeof fakeRegister>) => owners.delete(9),
      saveBar: "1 stations for Amina",
      ticked: false,
    },
  ])(
    "holds the working selection while typing a search when $change changes on the server",
    async (item) => {
      const register = fakeRegister();
      const user = userEvent.setup();
      renderScreen("c1", MANAGER);
      await user.click(await screen.findByRole("button", { name: /Amina/ }));
      const checkbox = (id: number) => {
        const row = screen
          .getAllByTestId("station-row")
          .find((r) => r.dataset.stationId === String(id));
        if (!row) throw new Error(`station ${id} is not listed`);
        return within(row).getByRole<HTMLInputElement>("checkbox");
      };
      await screen.findAllByTestId("station-row");
      await user.click(checkbox(2));
      expect(screen.getByTestId("stations-save-bar")).toHaveTextContent("3 stations for Amina");

      item.edit(register);
      const agentReads = server.requests.filter((r) => r.path.endsWith("/agents")).length;
      await user.type(screen.getByPlaceholderText("Search stations..."), "Station");
      await waitFor(() =>
        expect(server.requests.filter((r) => r.path.endsWith("/agents")).length).toBeGreaterThan(
          agentReads + 3,
        ),
      );
      await waitFor(() => {
        expect(screen.getByTestId("stations-save-bar")).toHaveTextContent(item.saveBar);
        expect(checkbox(2).checked).toBe(item.ticked);
      });
    },
  );

  it("shows a refused save with the server's text and keeps the selection", async () => {
    fakeRegister();
    const plain = server.handle;
    server.handle = (method, path, body) =>
      method === "PUT"
        ? json({ error: "Station 3 (001/001/3) is already assigned to Brian." }, 409)
        : plain(method, path, body);
    const user = userEvent.setup();
    renderScreen("c1", MANAGER);
    await user.click(await screen.findByRole("button", { name: /Amina/ }));
    await user.click(within(screen.getAllByTestId("station-row")[1]).getByRole("checkbox"));
    await user.click(screen.getByRole("button", { name: "Save assignment" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Station 3 (001/001/3) is already assigned to Brian.",
    );
    expect(screen.getByTestId("stations-save-bar")).toHaveTextContent("3 stations for Amina");
    expect(screen.getByRole("button", { name: "Save assignment" })).toBeEnabled();
  });

  it("offers supervisor actions only on stations that need one and reloads after acting", async () => {
    fakeRegister();
    const user = userEvent.setup();
    renderScreen("c1", MANAGER);
    await screen.findAllByTestId("station-row");
    expect(screen.getAllByRole("button", { name: /^Resolve / })).toHaveLength(1);
    await user.click(screen.getByRole("button", { name: "Resolve Station 4" }));
    await user.click(await screen.findByRole("menuitem", { name: "Escalate" }));
    await waitFor(() => expect(server.requests.some((r) => r.method === "POST")).toBe(true));
    expect(server.requests.find((r) => r.method === "POST")).toMatchObject({
      path: "/api/tallyvane/campaigns/c1/stations/4/resolve",
      body: { action: "escalate", note: "" },
    });
    await screen.findByText("Escalated");
    expect(screen.queryByRole("button", { name: /^Resolve / })).toBeNull();
  });

  it("keeps the previous lists and shows the failure when a read fails", async () => {
    fakeRegister();
    const user = userEvent.setup();
    renderScreen("c1", ["campaign.read"]);
    await screen.findAllByTestId("station-row");
    const plain = server.handle;
    server.handle = (method, path, body) =>
      path.includes("/stations?") ? json({}, 500) : plain(method, path, body);
    await user.type(screen.getByPlaceholderText("Search stations..."), "x");
    expect(await screen.findByRole("alert")).toHaveTextContent("Failed to fetch stations");
    expect(screen.getAllByTestId("station-row")).toHaveLength(5);
  });
});
