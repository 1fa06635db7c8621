// Figures derived from area tallies: the leader of a vote map, candidate
// shares and the national summary when the service sends no national row.
import { percentOf } from "../../shared";
import { candidateVotes } from "../snapshot";
import type { AreaTally } from "../snapshot";

export interface Leader {
  /** None without candidate votes. */
  key: string | null;
  votes: number;
  /** Share of all candidate votes, in percent. */
  pct: number;
}

/** The candidate with the most votes; on a tie the first in the map keeps the lead. */
export function leaderOf(votes: Record<string, number>): Leader {
  const candidates = Object.entries(candidateVotes(votes));
  const total = candidates.reduce((sum, [, count]) => sum + count, 0);
  let best: [string, number] | null = null;
  for (const entry of candidates) if (best === null || entry[1] > best[1]) best = entry;
  if (best === null || total <= 0) return { key: null, votes: 0, pct: 0 };
  return { key: best[0], votes: best[1], pct: percentOf(best[1], total) };
}

export interface CandidateRow {
  candidate: string;
  votes: number;
  /** Share of all candidate votes, in percent. */
  share: number;
}

/** Every candidate with votes and share, most votes first (ties keep map order). */
export function candidateRows(votes: Record<string, number>): CandidateRow[] {
  const candidates = Object.entries(candidateVotes(votes));
  const total = candidates.reduce((sum, [, count]) => sum + count, 0);
  return candidates
    .map(([candidate, count]) => ({ candidate, votes: count, share: percentOf(count, total) }))
    .sort((a, b) => b.votes - a.votes);
}

/** The first eight characters of a candidate key, as the Leader tile shows it. */
export function shortName(key: string): string {
  return key.slice(0, 8);
}

export interface AreaSummary {
  total_votes: number;
  registered_voters: number;
  turnout_pct: number;
  stations_reported: number;
  stations_total: number;
  reporting_pct: number;
  candidate_votes: Record<string, number>;
}

/** An area's own tally as summary figures. */
export function summaryOf(tally: AreaTally): AreaSummary {
  return {
    total_votes: tally.total_votes,
    registered_voters: tally.registered_voters,
    turnout_pct: tally.turnout_pct,
    stations_reported: tally.stations_reported,
    stations_total: tally.stations_total,
    reporting_pct: percentOf(tally.stations_reported, tally.stations_total),
    candidate_votes: tally.candidate_votes,
  };
}

/** The nation summed over its counties, for a national view without its own row. */
export function nationalSummary(children: readonly AreaTally[]): AreaSummary {
  const votes: Record<string, number> = {};
  let total = 0;
  let registered = 0;
  let reported = 0;
  let stations = 0;
  for (const child of children) {
    total += child.total_votes;
    registered += child.registered_voters;
    reported += child.stations_reported;
    stations += child.stations_total;
    for (const [key, count] of Object.entries(candidateVotes(child.candidate_votes)))
      votes[key] = (votes[key] ?? 0) + count;
  }
  return {
    total_votes: total,
    registered_voters: registered,
    turnout_pct: percentOf(total, registered),
    stations_reported: reported,
    stations_total: stations,
    reporting_pct: percentOf(reported, stations),
    candidate_votes: votes,
  };
}
