import { describe, expect, it, vi } from "vitest";
import { apiFetch } from "../api";

import {
  candidateVotes,
  dashboardPath,
  fetchDashboardSnapshot,
  demoNationalTally,
  demoSnapshot,
  normaliseSnapshot,
} from "./snapshot";

vi.mock("../api", async (original) => ({
  ...(await original<typeof import("../api")>()),
  apiFetch: vi.fn(),
}));

describe("normaliseSnapshot", () => {
  it("turns an empty object into zeros and empty lists", () => {
    expect(normaliseSnapshot({})).toEqual({
      submissions: { total: 0, synced: 0 },
      agents: { total: 0, active: 0, deployed: 0 },
      progress: { stations_reported: 0, stations_total: 0 },
      pending_conflicts: 0,
      county_tallies: [],
      recent_alerts: [],
      alert_summary: { total: 0, unresolved: 0, critical: 0 },
    });
  });

  it.each([
    {
      name: "anomaly_alerts counts emergencies as critical",
      body: { anomaly_alerts: { total: 5, unresolved: 3, critical: 1, emergency: 2 } },
      summary: { total: 5, unresolved: 3, critical: 3 },
    },
    {
      name: "a present alert_summary wins, also with zeros",
      body: {
        alert_summary: { total: 0, unresolved: 0, critical: 0 },
        anomaly_alerts: { total: 5, unresolved: 3, critical: 1, emergency: 2 },
      },
      summary: { total: 0, unresolved: 0, critical: 0 },
    },
  ])("$name", ({ body, summary }) => {
    expect(normaliseSnapshot(body).alert_summary).toEqual(summary);
  });

  it("fills missing members of tallies and alerts and ignores values of the wrong type", () => {
    const snapshot = normaliseSnapshot({
      submissions: { total: "12", synced: 3 },
      county_tallies: [{ area_name: "Nairobi", candidate_votes: { A: 10, B: "x" } }],
      recent_alerts: [{ title: "Turnout spike", station_id: 7 }, null],
    });
    expect(snapshot.submissions).toEqual({ total: 0, synced: 3 });
    expect(snapshot.county_tallies[0]).toMatchObject({
      area_name: "Nairobi",
      area_id: 0,
      candidate_votes: { A: 10, B: 0 },
      stations_total: 0,
    });
    expect(snapshot.recent_alerts).toHaveLength(2);
    expect(snapshot.recent_alerts[0]).toMatchObject({
      station_id: 7,
      resolved: false,
      severity: "",
    });
    expect(snapshot.recent_alerts[1].station_id).toBeNull();
  });
});

describe("candidate votes", () => {
  it("drop every ballot count", () => {
    expect(
      candidateVotes({
        KIP: 10,
        spoilt_ballots: 4,
        rejected_ballots: 2,
        disputed_ballots: 1,
        rejection_objected_to: 1,
      }),
    ).toEqual({ KIP: 10 });
  });
});

describe("the demonstration snapshot", () => {
  const loadedAt = Date.parse("2026-08-09T08:00:00.000Z");

  it("carries the fixed figures, dated six minutes before the page loaded", () => {
    const snapshot = demoSnapshot(loadedAt);
    expect(snapshot.progress).toEqual({ stations_reported: 731, stations_total: 1246 });
    expect(snapshot.alert_summary).toEqual({ total: 18, unresolved: 6, critical: 2 });
    expect(snapshot.county_tallies.map((t) => [t.id, t.area_id, t.total_votes])).toEqual([
      ["demo-tally-nairobi", 47, 1096450],
      ["demo-tally-mombasa", 1, 380010],
      ["demo-tally-kisumu", 42, 382540],
      ["demo-tally-nakuru", 32, 487480],
    ]);
    expect(snapshot.recent_alerts.map((a) => [a.alert_type, a.severity, a.station_id])).toEqual([
      ["turnout_spike", "critical", 47012],
      ["late_upload", "warning", 1027],
    ]);
    for (const time of [
      ...snapshot.county_tallies.map((t) => t.updated_at),
      ...snapshot.recent_alerts.map((a) => a.created_at),
    ]) {
      expect(time).toBe("2026-08-09T07:54:00.000Z");
    }
  });

  it("sums the counties into the national tally", () => {
    const national = demoNationalTally(loadedAt);
    expect(national).toMatchObject({ id: "demo-tally-kenya", area_id: 0, turnout_pct: 50.8 });
    expect(national.candidate_votes).toEqual({ KIP: 1028630, NIA: 1091970, UMA: 225880 });
    expect(national.stations_reported).toBe(731);
  });
});

describe("dashboardPath", () => {
  it("sends the race only when one is chosen", () => {
    expect(dashboardPath("cmp 1")).toBe("/api/tallyvane/campaigns/cmp%201/dashboard");
    expect(dashboardPath("cmp", "race-a")).toBe(
      "/api/tallyvane/campaigns/cmp/dashboard?race=race-a",
    );
  });
});

describe("fetchDashboardSnapshot", () => {
  it.each([
    { answer: "a page that is not JSON", body: "<html>Gateway</html>", status: 200 },
    { answer: "a refusal", body: '{"error":"nope"}', status: 500 },
  ])("fails with its own text on $answer", async ({ body, status }) => {
    vi.mocked(apiFetch).mockResolvedValueOnce(new Response(body, { status }));
    await expect(fetchDashboardSnapshot("cmp-1")).rejects.toThrow(/^Failed to fetch dashboard$/);
  });
});
