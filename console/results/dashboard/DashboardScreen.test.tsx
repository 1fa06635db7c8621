import { cleanup, render, screen, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DashboardFeedView, DashboardSnapshotView } from "./DashboardScreen";
import { DashboardScreen } from "./DashboardScreen";
import * as api from "./dashboardApi";
import { demoAdvisor, demoMobilization, demoPolls, demoProjection } from "./demoData";

vi.mock("./dashboardApi");
const mocked = vi.mocked(api);

const counting: DashboardSnapshotView = {
  submissions: { total: 1842, synced: 1819 },
  agents: { total: 420, active: 287, deployed: 91 },
  progress: { stations_reported: 731, stations_total: 1246 },
  pending_conflicts: 7,
  alert_summary: { unresolved: 6, critical: 2 },
  recent_alerts: [
    { severity: "critical", description: "Station 47012 reported turnout above historical range." },
  ],
  county_tallies: [
    {
      area_id: 47,
      area_name: "Nairobi",
      candidate_votes: { KIP: 600, NIA: 300, spoilt_ballots: 50 },
    },
    { area_id: 1, area_name: "Mombasa", candidate_votes: { KIP: 100, NIA: 100 } },
  ],
};

function feedOf(data: DashboardSnapshotView | null, extra: Partial<DashboardFeedView> = {}) {
  const feed: DashboardFeedView = {
    data,
    connected: true,
    error: null,
    refresh: vi.fn(),
    ...extra,
  };
  return () => feed;
}

function renderAt(
  campaign: api.CampaignRecord,
  feed: () => DashboardFeedView,
  can = (_: string) => true,
) {
  mocked.fetchCampaign.mockResolvedValue(campaign);
  return render(
    <MemoryRouter initialEntries={[`/campaigns/${campaign.id}`]}>
      <Routes>
        <Route
          path="/campaigns/:campaignId"
          element={<DashboardScreen useFeed={feed} can={can} />}
        />
      </Routes>
    </MemoryRouter>,
  );
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"], now: new Date("2027-08-10T09:00:00Z") });
  mocked.fetchRaces.mockResolvedValue([{ id: "r1", label: "President", race_type: "president" }]);
  mocked.fetchCandidates.mockResolvedValue([]);
  mocked.fetchDrilldown.mockResolvedValue({ parent: null, children: [] });
  mocked.fetchAdvisor.mockResolvedValue(demoAdvisor());
  mocked.fetchProjection.mockResolvedValue(demoProjection());
  mocked.fetchPolls.mockResolvedValue(demoPolls());
  mocked.fetchMobilizationOverview.mockResolvedValue(demoMobilization());
  mocked.fetchSetupChecklist.mockResolvedValue({ setup: {}, skipped: [], hidden: true });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.clearAllMocks();
});

describe("DashboardScreen", () => {
  it("on election day shows the tiles, the queue, shares without ballot counts, projections, poll and insights", async () => {
    renderAt(
      { id: "c1", name: "Kibra 2027", status: "active", election_date: "2027-08-10" },
      feedOf(counting),
    );
    expect(await screen.findByRole("heading", { name: "Kibra 2027" })).toBeInTheDocument();
    expect(screen.getByText("E-day today")).toBeInTheDocument();
    expect(screen.getByText("Live")).toBeInTheDocument();
    expect(screen.getByText("Stations Reported")).toBeInTheDocument();
    expect(screen.getByText("58.7%", { selector: "p" })).toBeInTheDocument();

    const queue = screen.getByRole("region", { name: "Campaign manager action queue" });
    const rows = within(queue).getAllByRole("link");
    expect(rows.map((row) => row.textContent)).toEqual([
      expect.stringContaining("Review critical anomaly alerts"),
      expect.stringContaining("Resolve duplicate or disputed station submissions"),
      expect.stringContaining("Close the reporting coverage gap"),
      expect.stringContaining("Check delayed syncs and the results review queue"),
      expect.stringContaining("Follow up inactive agents"),
    ]);
    expect(within(queue).getByText("5 active")).toBeInTheDocument();

    const shares = screen.getByRole("region", { name: "Candidate result snapshot" });
    expect(within(shares).getByText("KIP")).toBeInTheDocument();
    expect(within(shares).queryByText("spoilt_ballots")).not.toBeInTheDocument();
    expect(within(shares).getByText("63.6%")).toBeInTheDocument();

    expect(await screen.findByText(/Coverage: 58.7% \(731\/1,246 stations\)/)).toBeInTheDocument();
    expect(screen.getByText("PROJECTED")).toBeInTheDocument();
    expect(screen.getByText("Latest published poll")).toBeInTheDocument();
    expect(screen.getByText("Coverage is trailing in Nakuru")).toBeInTheDocument();
    expect(screen.getAllByText("View in Results →")).toHaveLength(1);
  });

  it("ten days out shows the countdown, mobilization tiles and no projections", async () => {
    renderAt(
      { id: "c2", name: "By-election", status: "active", election_date: "2027-08-20" },
      feedOf({ ...counting, submissions: { total: 0, synced: 0 } }),
    );
    const countdown = await screen.findByRole("region", { name: "Election countdown" });
    expect(within(countdown).getByText("10 days to go")).toBeInTheDocument();
    expect(
      within(countdown).getByText("Election day is Friday, 20 August 2027."),
    ).toBeInTheDocument();
    expect(await screen.findByText("Contacts This Week")).toBeInTheDocument();
    expect(screen.getByText("5.6% of registered voters")).toBeInTheDocument();
    expect(screen.queryByRole("region", { name: "Projections" })).not.toBeInTheDocument();
    expect(screen.queryByText(/E-day in/)).not.toBeInTheDocument();
    expect(screen.getByText("Review data-quality flags")).toBeInTheDocument();
  });

  it("a closed campaign marks the count final; a failed feed without data shows the error panel", async () => {
    renderAt(
      { id: "c3", name: "Mombasa 2022", status: "post_election", election_date: "2022-08-09" },
      feedOf(null, { error: "Failed to load dashboard data", connected: false }),
      (capability) => capability !== "export",
    );
    expect(await screen.findByRole("region", { name: "After the election" })).toBeInTheDocument();
    expect(screen.getByText("Polling")).toBeInTheDocument();
    expect(
      screen.getByText(/This is a loading problem, not an empty campaign./),
    ).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Export" })).not.toBeInTheDocument();
  });
});
