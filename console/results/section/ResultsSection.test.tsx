import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CampaignContext } from "../../campaigns";
import type { Campaign } from "../../campaigns";
import { ThemeProvider } from "../../shared";
import { forgetBoundariesForTests } from "../maps/boundaryFiles";
import { ResultsSection } from "./ResultsSection";

// A small in-memory service behind the API client.
const server = vi.hoisted(() => ({
  handle: (_path: string): Response | Promise<Response> => new Response("{}", { status: 500 }),
  requests: [] as string[],
}));

vi.mock("../../api", async (original) => ({
  ...(await original<typeof import("../../api")>()),
  apiFetch: vi.fn(async (path: string) => {
    server.requests.push(path);
    return server.handle(path);
  }),
}));

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

const tally = (level: string, id: number, name: string, votes: Record<string, number> = {}) => ({
  level,
  area_id: id,
  area_name: name,
  candidate_votes: votes,
  total_votes: Object.values(votes).reduce((a, b) => a + b, 0),
  registered_voters: 1000,
  turnout_pct: 40,
  stations_reported: 1,
  stations_total: 2,
});

const SIX = { Alpha: 60, Bravo: 50, Charlie: 40, Delta: 30, Echo: 20, Foxtrot: 10 };

function campaign(race_type: string): Campaign {
  return {
    id: "c1",
    name: "Test",
    race_type,
    candidate_name: "X",
    status: "active",
    created_at: "2027-01-01T00:00:00.000Z",
    station_count: 3,
    plan_tier: "candidate",
    race_count: 1,
    county_name: race_type === "governor" ? "Mombasa" : undefined,
  } as Campaign;
}

function renderAt(path: string, raceType = "president") {
  const router = createMemoryRouter(
    [{ path: "/campaigns/:campaignId/drilldown/*", element: <ResultsSection /> }],
    { initialEntries: [path] },
  );
  render(
    <ThemeProvider>
      <CampaignContext.Provider
        value={{ campaign: campaign(raceType), loaded: true, campaignId: "c1" }}
      >
        <RouterProvider router={router} />
      </CampaignContext.Provider>
    </ThemeProvider>,
  );
  return router;
}

// The service of a campaign with one county (1), one constituency (2), one ward (3)
// and three stations (4, 5, 6); station 6 has no result.
function drillService(path: string): Response {
  const url = new URL(path, "http://x");
  const tail = url.pathname.replace("/api/tallyvane/campaigns/c1", "");
  const q = url.searchParams;
  if (tail === "/races") return json({ races: [{ id: "r1", label: "President" }], count: 1 });
  if (tail === "/dashboard") return json({ county_tallies: [] });
  if (tail === "/dashboard/drilldown") {
    const level = q.get("level") ?? "national";
    if (level === "national")
      return json({
        level,
        area_id: 0,
        area_name: "Kenya",
        parent: null,
        children: [tally("county", 1, "Mombasa", SIX)],
      });
    if (level === "county")
      return json({
        level,
        area_id: 1,
        area_name: "Mombasa",
        parent: tally("county", 1, "Mombasa", SIX),
        children: [tally("constituency", 2, "Nyali", SIX)],
      });
    if (level === "constituency")
      return json({
        level,
        area_id: 2,
        area_name: "Nyali",
        parent: tally("constituency", 2, "Nyali", SIX),
        children: [tally("ward", 3, "Kongowea", SIX)],
      });
    return json({
      level,
      area_id: 3,
      area_name: "Kongowea",
      parent: tally("ward", 3, "Kongowea", SIX),
      children: [
        tally("station", 4, "Alpha School", { A: 1 }),
        tally("station", 5, "Bravo Hall", { A: 2 }),
        tally("station", 7, "Delta Yard", { A: 3 }),
      ],
    });
  }
  const station = tail.match(/^\/tallies\/area\/station\/(\d+)$/);
  if (station) {
    const id = Number(station[1]);
    if (id === 6) return json({ error: "No tally" }, 404);
    const names: Record<number, string> = { 4: "Alpha School", 5: "Bravo Hall", 7: "Delta Yard" };
    return json({
      self: tally("station", id, names[id], { A: 2, B: 1, spoilt_ballots: 4 }),
      children: [],
      count: 0,
    });
  }
  return json({ error: "Not here" }, 404);
}

beforeEach(() => {
  server.requests = [];
  server.handle = drillService;
  localStorage.clear();
  forgetBoundariesForTests();
});
afterEach(cleanup);

describe("drilldown browser", () => {
  it("opens a station with its names, siblings and Escape back to the ward", async () => {
    const router = renderAt("/campaigns/c1/drilldown/county/1/constituency/2/ward/3/station/5");
    const detail = await screen.findByTestId("station-detail");
    expect(screen.getByRole("heading", { level: 1, name: "Bravo Hall" })).toBeInTheDocument();
    expect(within(detail).getByTestId("station-prev")).toHaveTextContent("Prev Alpha School");
    expect(within(detail).getByTestId("station-next")).toHaveTextContent("Next Delta Yard");
    // Candidate votes drop the ballot counts.
    expect(within(detail).queryByText("spoilt_ballots")).not.toBeInTheDocument();
    const crumbs = screen.getByTestId("drilldown-breadcrumb");
    await waitFor(() =>
      expect(within(crumbs).getByTestId("breadcrumb-link-ward")).toHaveTextContent("Kongowea"),
    );
    expect(within(crumbs).getByTestId("breadcrumb-link-county")).toHaveTextContent("Mombasa");
    expect(within(crumbs).getByTestId("breadcrumb-current-station")).toHaveTextContent(
      "Bravo Hall",
    );
    // Names are looked up without race.
    expect(server.requests.filter((p) => p.includes("race="))).toEqual([]);

    await userEvent.keyboard("{Escape}");
    expect(router.state.location.pathname).toBe(
      "/campaigns/c1/drilldown/county/1/constituency/2/ward/3",
    );
    expect(await screen.findByRole("heading", { level: 1, name: "Kongowea" })).toBeInTheDocument();
    expect(
      within(screen.getByTestId("drilldown-children")).getByText("Polling stations"),
    ).toBeInTheDocument();
  });

  it("shows the empty station state on a 404 tally", async () => {
    renderAt("/campaigns/c1/drilldown/county/1/constituency/2/ward/3/station/6");
    expect(await screen.findByTestId("drilldown-empty")).toHaveTextContent(
      "No results reported for this station yet.",
    );
    expect(screen.getByRole("heading", { level: 1, name: "Station 6" })).toBeInTheDocument();
  });

  it("sums the nation when it has no row, and bars show the top five of six", async () => {
    const router = renderAt("/campaigns/c1/drilldown/county/47/ward/5");
    const summary = await screen.findByTestId("drilldown-summary");
    // An invalid path is the national view; Escape does nothing there.
    expect(screen.getByRole("heading", { level: 1, name: "Kenya" })).toBeInTheDocument();
    expect(screen.queryByTestId("drilldown-back")).not.toBeInTheDocument();
    await userEvent.keyboard("{Escape}");
    expect(router.state.location.pathname).toBe("/campaigns/c1/drilldown/county/47/ward/5");
    expect(within(summary).getByText("210")).toBeInTheDocument();
    expect(within(summary).getByText("Candidate Alpha")).toBeInTheDocument();
    const bars = within(summary).getByTestId("drilldown-candidate-bars");
    expect(within(bars).queryByText("Foxtrot")).not.toBeInTheDocument();
    expect(bars).toHaveTextContent("Top 5 of 6 candidates - the table view lists them all.");
    expect(bars).toHaveTextContent("60 · 28.6%");

    await userEvent.click(screen.getByRole("button", { name: "Drill into Mombasa" }));
    expect(router.state.location.pathname).toBe("/campaigns/c1/drilldown/county/1");
  });

  it("shows whole candidate names in the bars and the Leader column; only the Leader tile cuts", async () => {
    const long = { "Wanjiku Kamau-Otieno": 70, "Ochieng Mfano": 30 };
    server.handle = (path) =>
      path.includes("/dashboard/drilldown")
        ? json({
            level: "national",
            area_id: 0,
            area_name: "Kenya",
            parent: null,
            children: [tally("county", 1, "Mombasa", long)],
          })
        : drillService(path);
    renderAt("/campaigns/c1/drilldown");
    const summary = await screen.findByTestId("drilldown-summary");
    const bars = within(summary).getByTestId("drilldown-candidate-bars");
    expect(within(bars).getByText("Wanjiku Kamau-Otieno")).toBeInTheDocument();
    expect(within(bars).getByText("Ochieng Mfano")).toBeInTheDocument();
    expect(within(summary).getByText("Candidate Wanjiku")).toBeInTheDocument();
    expect(
      within(screen.getByTestId("drilldown-children")).getByText(/^Wanjiku Kamau-Otieno · 70/),
    ).toBeInTheDocument();
  });

  it("shows the drilldown's failure message", async () => {
    server.handle = (path) =>
      path.includes("/dashboard/drilldown")
        ? json({ error: "Tallies are rebuilding" }, 503)
        : drillService(path);
    renderAt("/campaigns/c1/drilldown/county/1");
    expect(await screen.findByTestId("drilldown-error")).toHaveTextContent(
      "Tallies are rebuilding",
    );
  });
});

// The national view of a campaign with two counties on the heatmap; Nairobi's
// stations lie in two constituencies.
function heatmapService(path: string): Response | Promise<Response> {
  const url = new URL(path, "http://x");
  const tail = url.pathname.replace("/api/tallyvane/campaigns/c1", "");
  if (tail === "/dashboard")
    return json({
      county_tallies: [tally("county", 47, "Nairobi", SIX), tally("county", 1, "Mombasa", SIX)],
    });
  if (tail === "/map/stations") {
    const station = (id: number, constituency: [number, string], reported: boolean) => ({
      station_id: id,
      station_name: `Station ${id}`,
      station_code: `047/${id}`,
      lat: -1.28,
      lng: 36.8,
      reported,
      turnout_pct: reported ? 50 : 0,
      total_votes: 0,
      registered_voters: 100,
      candidate_votes: {},
      ward_name: "Ward",
      constituency_id: constituency[0],
      constituency_name: constituency[1],
      county_id: 47,
      county_name: "Nairobi",
    });
    const westlands: [number, string] = [290, "Westlands"];
    const kibra: [number, string] = [288, "Kibra"];
    return json({
      stations: [
        station(1, westlands, true),
        station(2, kibra, false),
        station(3, westlands, false),
        station(4, kibra, true),
        station(5, kibra, true),
      ],
      truncated: false,
    });
  }
  return drillService(path);
}

describe("results heatmap", () => {
  it("opens a constituency of the county detail in the drilldown", async () => {
    server.handle = heatmapService;
    const router = renderAt("/campaigns/c1/drilldown");
    await userEvent.click(await screen.findByRole("button", { name: /^Nairobi county - / }));
    const detail = await screen.findByTestId("county-detail");
    await within(detail).findByTestId("station-list");
    expect(
      server.requests.some((p) => p.includes("/map/stations") && /county_id=47\b/.test(p)),
    ).toBe(true);
    // One chip per constituency, by name, with reported over stations.
    const chips = within(detail).getAllByRole("button", { name: /^Drill into / });
    expect(chips.map((chip) => chip.textContent)).toEqual(["Kibra 2/3", "Westlands 1/2"]);
    expect(chips[0]).toHaveAccessibleName(
      "Drill into Kibra constituency, 2 of 3 stations reported",
    );

    await userEvent.click(chips[1]);
    expect(router.state.location.pathname).toBe(
      "/campaigns/c1/drilldown/county/47/constituency/290",
    );
    expect(await screen.findByRole("heading", { level: 1, name: "Nyali" })).toBeInTheDocument();
    expect(screen.queryByTestId("kenya-heatmap")).not.toBeInTheDocument();
  });

  it("zooms by buttons and wheel within its steps, and resets", async () => {
    server.handle = heatmapService;
    renderAt("/campaigns/c1/drilldown");
    const picture = await screen.findByRole("group", { name: "Kenya results heatmap by county" });
    const whole = picture.getAttribute("viewBox");
    const zoomIn = screen.getByRole("button", { name: "Zoom in" });
    const zoomOut = screen.getByRole("button", { name: "Zoom out" });
    const heatmap = screen.getByTestId("kenya-heatmap");
    expect(zoomOut).toBeDisabled();
    expect(heatmap).toHaveTextContent("Zoom 1×");

    await userEvent.click(zoomIn);
    expect(heatmap).toHaveTextContent("Zoom 1.5×");
    const [x, y, width] = (picture.getAttribute("viewBox") ?? "").split(" ").map(Number);
    const [, , fullWidth] = (whole ?? "").split(" ").map(Number);
    expect(width).toBeCloseTo(fullWidth / 1.5, 1);
    // A button step keeps the middle of the picture in view.
    expect(x).toBeGreaterThan(0);
    expect(y).toBeGreaterThan(0);

    // The wheel: up zooms in, down zooms out, with Control or Shift it is left to the page.
    const wheel = (init: WheelEventInit) => {
      const event = new WheelEvent("wheel", { bubbles: true, cancelable: true, ...init });
      picture.dispatchEvent(event);
      return event.defaultPrevented;
    };
    for (const [init, zoom, handled] of [
      [{ deltaY: -100 }, "2", true],
      [{ deltaY: -100, ctrlKey: true }, "2", false],
      [{ deltaY: 100, shiftKey: true }, "2", false],
      [{ deltaY: -100 }, "3", true],
      [{ deltaY: -100 }, "4", true],
      [{ deltaY: -100 }, "4", true],
      [{ deltaY: 100 }, "3", true],
    ] as const) {
      expect(wheel(init)).toBe(handled);
      await waitFor(() => expect(heatmap).toHaveTextContent(`Zoom ${zoom}×`));
    }
    await userEvent.click(zoomIn);
    expect(heatmap).toHaveTextContent("Zoom 4×");
    expect(zoomIn).toBeDisabled();

    await userEvent.click(screen.getByRole("button", { name: /^Mombasa county - / }));
    expect(await screen.findByTestId("county-detail")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Reset view" }));
    expect(picture.getAttribute("viewBox")).toBe(whole);
    expect(heatmap).toHaveTextContent("Zoom 1×");
    expect(screen.queryByTestId("county-detail")).not.toBeInTheDocument();
  });
});

// Reporting: a county race whose coverage has one county.
function coverageService(path: string): Response {
  const url = new URL(path, "http://x");
  const tail = url.pathname.replace("/api/tallyvane/campaigns/c1", "");
  const q = url.searchParams;
  if (tail === "/races/overview")
    return json({ races: [{ campaign_race_id: "r1", label: "Governor", race_type: "governor" }] });
  if (tail === "/coverage") {
    const level = q.get("level");
    const area = (code: string, name: string, reported: number) => ({
      code,
      area_id: Number(code),
      name,
      area_kind: "territorial",
      stations_reported: reported,
      stations_total: 4,
      voters_reported: reported * 100,
      registered_voters: 400,
      reporting_pct: reported * 25,
    });
    const territorial =
      level === "county"
        ? [area("1", "Mombasa", 2)]
        : level === "constituency"
          ? [area("2", "Nyali", 2), area("3", "Kisauni", 0)]
          : [area("30", "Kongowea", 2)];
    return json({
      level,
      territorial,
      special:
        level === "county"
          ? [{ ...area("900", "Shimo La Tewa Prison", 0), area_kind: "prison" }]
          : [],
      totals: {
        stations_reported: 2,
        stations_total: 8,
        voters_reported: 200,
        registered_voters: 800,
        areas: territorial.length,
      },
    });
  }
  if (tail === "/map/stations")
    return json({
      stations: [
        {
          station_id: 11,
          station_name: "Kongowea Pri 1",
          station_code: "001/01",
          reported: true,
          station_status: "verified",
          reg_centre_id: 5,
          reg_centre_name: "Kongowea Primary",
        },
        { station_id: 12, station_name: "Lone Tent", station_code: "001/02", reported: false },
      ],
      truncated: true,
    });
  return json({ error: "Not here" }, 404);
}

describe("reporting coverage", () => {
  it("opens a one-county race on its constituencies, then descends to a ward's stations", async () => {
    server.handle = coverageService;
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response("", { status: 404 })),
    );
    renderAt("/campaigns/c1/drilldown", "governor");
    await userEvent.click(await screen.findByRole("tab", { name: "Reporting" }));
    expect(await screen.findByText("Coverage by constituency")).toBeInTheDocument();
    expect(
      server.requests.some((p) => p.includes("level=constituency") && p.includes("parent=1")),
    ).toBe(true);
    expect(screen.getByText("Stations reported").parentElement).toHaveTextContent(
      "25%2 of 8 stations",
    );
    // Without boundary files the map view is unavailable and the tilegram shows.
    expect(screen.getByRole("button", { name: "Map" })).toHaveAttribute("aria-disabled", "true");
    expect(screen.getByTestId("area-tilegram")).toHaveAccessibleName(
      "constituency coverage tilegram",
    );

    await userEvent.click(screen.getByTestId("tile-2"));
    expect(await screen.findByText("Coverage by ward")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Kongowea" }));
    expect(await screen.findByText("2 stations across 2 centres in Kongowea")).toBeInTheDocument();
    expect(
      screen.getByText("Showing the first 2 stations only - this ward has more."),
    ).toBeInTheDocument();
    expect(screen.getByTestId("station-cell-12")).toHaveAttribute(
      "title",
      "Lone Tent (001/02) - Staffed, silent: an agent holds it and nothing has arrived",
    );
    expect(server.requests.some((p) => p.includes("ward_id=30") && p.includes("limit=2000"))).toBe(
      true,
    );

    // Back to counties stays on the counties, with the special areas listed.
    await userEvent.click(screen.getByRole("button", { name: "Back to counties" }));
    expect(await screen.findByText("Coverage by county")).toBeInTheDocument();
    expect(screen.getByText("Special areas")).toBeInTheDocument();
    expect(screen.getByText("prisons")).toBeInTheDocument();
    vi.unstubAllGlobals();
  });
});
