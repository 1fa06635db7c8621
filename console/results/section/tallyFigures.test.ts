import { describe, expect, it } from "vitest";
import { normaliseAreaTally } from "../snapshot";
import { candidateRows, leaderOf, nationalSummary } from "./tallyFigures";

describe("leaderOf", () => {
  it.each<{ name: string; votes: Record<string, number>; leader: unknown }>([
    {
      name: "the most votes leads, share of candidate votes only",
      votes: { A: 30, B: 50, spoilt_ballots: 400, C: 20 },
      leader: { key: "B", votes: 50, pct: 50 },
    },
    {
      name: "on a tie the first in the map keeps the lead",
      votes: { A: 40, B: 40, C: 20 },
      leader: { key: "A", votes: 40, pct: 40 },
    },
    {
      name: "a later key needs strictly more votes",
      votes: { Z: 10, A: 10 },
      leader: { key: "Z", votes: 10, pct: 50 },
    },
    { name: "no votes: no leader", votes: {}, leader: { key: null, votes: 0, pct: 0 } },
    {
      name: "only ballot counts: no leader",
      votes: { rejected_ballots: 9 },
      leader: { key: null, votes: 0, pct: 0 },
    },
    { name: "all zero: no leader", votes: { A: 0, B: 0 }, leader: { key: null, votes: 0, pct: 0 } },
  ])("$name", ({ votes, leader }) => {
    expect(leaderOf(votes)).toEqual(leader);
  });

  it("candidate rows drop ballot counts and share the candidate total", () => {
    expect(candidateRows({ A: 25, disputed_ballots: 5, B: 75 })).toEqual([
      { candidate: "B", votes: 75, share: 75 },
      { candidate: "A", votes: 25, share: 25 },
    ]);
  });
});

describe("nationalSummary", () => {
  it("sums the counties, with turnout and reporting over the sums", () => {
    const summary = nationalSummary([
      normaliseAreaTally({
        total_votes: 300,
        registered_voters: 1000,
        stations_reported: 3,
        stations_total: 4,
        candidate_votes: { A: 200, B: 100, spoilt_ballots: 7 },
      }),
      normaliseAreaTally({
        total_votes: 100,
        registered_voters: 1000,
        stations_reported: 1,
        stations_total: 4,
        candidate_votes: { B: 100 },
      }),
    ]);
    expect(summary).toEqual({
      total_votes: 400,
      registered_voters: 2000,
      turnout_pct: 20,
      stations_reported: 4,
      stations_total: 8,
      reporting_pct: 50,
      candidate_votes: { A: 200, B: 200 },
    });
    expect(leaderOf(summary.candidate_votes).key).toBe("A");
  });

  it("is all zeros without counties or registered voters", () => {
    expect(nationalSummary([])).toMatchObject({ turnout_pct: 0, reporting_pct: 0, total_votes: 0 });
  });
});
