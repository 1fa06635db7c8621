import { cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { OcrResult } from "../ocr";
import { SubmissionsScreen } from "./SubmissionsScreen";

// A small in-memory service behind the API client.
const server = vi.hoisted(() => ({
  handle: (_path: string): Response => new Response("{}", { status: 500 }),
  requests: [] as string[],
}));

vi.mock("../../api", async (original) => ({
  ...(await original<typeof import("../../api")>()),
  apiFetch: vi.fn(async (path: string) => {
    server.requests.push(path);
    return server.handle(path);
  }),
}));

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });

function result(n: number, patch: Partial<OcrResult> = {}): OcrResult {
  return {
    id: `ocr-${n}`,
    campaign_id: "c1",
    station_id: n,
    photo_url: "",
    status: "manual_review",
    confidence: 0.8,
    created_at: new Date(Date.now() - 5 * 60_000).toISOString(),
    updated_at: new Date().toISOString(),
    ...patch,
  };
}

const STATIONS = [
  {
    station_id: 1,
    station_code: "047/001",
    station_name: "Hill School",
    ward_name: "Hill",
    county_name: "Nairobi",
  },
];

let results: OcrResult[];
let total: number;

beforeEach(() => {
  localStorage.clear();
  results = [
    result(1, { status: "confirmed", confidence: 0.9 }),
    result(2, { status: "manual_review", confidence: 0.7499, station_name: "Own name" }),
    result(3, { status: "failed", confidence: 0.95 }),
  ];
  total = 3;
  server.requests = [];
  server.handle = (path) => {
    if (path.startsWith("/api/ocr/")) return json({ results, count: total, total });
    if (path.includes("/map/stations")) return json({ stations: STATIONS });
    if (path.endsWith("/submissions/volume")) {
      return json({
        hours: [
          { hour: "2027-08-10T06:00:00.000Z", count: 4 },
          { hour: "2027-08-10T07:00:00.000Z", count: 2 },
        ],
      });
    }
    return json({}, 404);
  };
});

afterEach(cleanup);

function renderScreen(campaignId = "c1") {
  render(
    <MemoryRouter initialEntries={[`/campaigns/${campaignId}/submissions`]}>
      <Routes>
        <Route
          path="/campaigns/:campaignId/submissions"
          element={<SubmissionsScreen campaignId={campaignId} />}
        />
        <Route path="/campaigns/:campaignId/chain/:id" element={<p>chain page</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

const bodyRows = () =>
  within(screen.getByRole("table", { name: "Submissions" }))
    .getAllByRole("row")
    .slice(1);

describe("submissions screen", () => {
  it("shows the tiles, tabs, volume and rows with looked-up stations and confidence colours", async () => {
    renderScreen();
    expect(screen.getByTestId("submissions-loading")).toBeInTheDocument();
    await screen.findByRole("table", { name: "Submissions" });
    expect(server.requests).toEqual([
      "/api/ocr/campaigns/c1/results?limit=1000",
      "/api/tallyvane/campaigns/c1/map/stations?limit=2000",
      "/api/tallyvane/campaigns/c1/submissions/volume",
    ]);
    const tiles = screen.getAllByTestId("submission-tile").map((tile) => tile.textContent);
    expect(tiles).toEqual(["Total submissions3", "Confirmed1", "Needs review1", "Rejected1"]);
    const tabs = within(screen.getByRole("tablist", { name: "Filter submissions" }));
    expect(tabs.getAllByRole("tab").map((tab) => tab.textContent)).toEqual([
      "All3",
      "Needs review1",
      "Confirmed1",
      "Rejected1",
    ]);

    const [first, second, third] = bodyRows();
    expect(first).toHaveTextContent("047/001Hill School");
    expect(within(first).getByText("0.90")).toHaveAttribute("data-tone", "success");
    // Not in the lookup: the record's own name, under the id when it has no code.
    expect(second).toHaveTextContent("Station #2Own name");
    expect(within(second).getByText("0.75")).toHaveAttribute("data-tone", "warning");
    expect(within(third).getByText("Rejected")).toBeInTheDocument();
    expect(third).toHaveTextContent("-5 min ago");

    // The volume card's view is the campaign's kept preference.
    const views = screen.getByRole("group", { name: "Submission volume view" });
    await userEvent.click(within(views).getByRole("button", { name: "Table" }));
    expect(screen.getByRole("table", { name: "Submissions per hour" })).toBeInTheDocument();
    expect(localStorage.getItem("tv.chartview.c1.submissions.volume")).toBe("table");

    await userEvent.click(tabs.getByRole("tab", { name: /Rejected/ }));
    expect(bodyRows()).toHaveLength(1);
    await userEvent.type(screen.getByRole("searchbox", { name: "Search submissions" }), "zzz");
    expect(screen.getByText("No submissions match this filter.")).toBeInTheDocument();
    expect(screen.getByText("Page 0 of 0")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Previous" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Next" })).toBeDisabled();
  });

  it("takes the server's count as the total and pages through the 12-row table", async () => {
    results = Array.from({ length: 30 }, (_, i) => result(i + 1));
    total = 2500;
    renderScreen();
    await screen.findByRole("table", { name: "Submissions" });
    expect(screen.getAllByTestId("submission-tile")[0]).toHaveTextContent(
      "Total submissions2,500Showing latest 30",
    );
    expect(screen.getByRole("tab", { name: /All/ })).toHaveTextContent("2,500");
    expect(bodyRows()).toHaveLength(12);
    expect(screen.getByText("Page 1 of 3")).toBeInTheDocument();
  });

  it("opens the chain of custody from a row or its link", async () => {
    renderScreen();
    await screen.findByRole("table", { name: "Submissions" });
    await userEvent.click(screen.getByRole("link", { name: "View chain of custody for 047/001" }));
    expect(await screen.findByText("chain page")).toBeInTheDocument();
  });

  it("shows the error panel and reloads all three reads on Try again; lookups fail silently", async () => {
    server.handle = () => json({ error: "down" }, 503);
    renderScreen();
    const panel = await screen.findByRole("alert");
    expect(panel).toHaveTextContent("Could not load data");
    expect(panel).toHaveTextContent("Submissions could not be loaded. Retry in a moment.");

    server.handle = (path) => (path.startsWith("/api/ocr/") ? json({ results }) : json({}, 500));
    server.requests = [];
    await userEvent.click(within(panel).getByRole("button", { name: "Try again" }));
    await screen.findByRole("table", { name: "Submissions" });
    expect(server.requests).toHaveLength(3);
    expect(bodyRows()[0]).toHaveTextContent("Station #1");
    expect(bodyRows()[0]).toHaveTextContent("--"); // ward and county
    expect(screen.queryByRole("group", { name: "Submission volume view" })).toBeNull();
    // Without a count the total is the number received.
    expect(screen.getAllByTestId("submission-tile")[0]).toHaveTextContent(/^Total submissions3$/);
  });

  it("answers the demo campaign's list from its fixtures and still asks for stations and volume", async () => {
    server.handle = () => json({}, 403);
    renderScreen("demo");
    await screen.findByRole("table", { name: "Submissions" });
    expect(server.requests).toEqual([
      "/api/tallyvane/campaigns/demo/map/stations?limit=2000",
      "/api/tallyvane/campaigns/demo/submissions/volume",
    ]);
    expect(bodyRows()).toHaveLength(6);
    // The demo stations are not served, so the fixtures' own names stand in.
    expect(bodyRows()[0]).toHaveTextContent("Central Primary School (Stream 2)");
  });
});
