// Candidate shares for the race snapshot panel.
import { percentOf } from "../../shared";

import { isBallotCountKey } from "../snapshot";

export interface CandidateShare {
  candidate: string;
  votes: number;
  share: number;
}

type Votes = Record<string, number> | undefined | null;

/**
 * The national parent's votes when it has any, else the sum over the county
 * tallies; ballot counts dropped, highest first.
 */
export function candidateShares(
  parentVotes: Votes,
  countyVotes: readonly Votes[],
): CandidateShare[] {
  const totals = new Map<string, number>();
  const add = (votes: Votes) => {
    for (const [key, value] of Object.entries(votes ?? {})) {
      if (isBallotCountKey(key) || !Number.isFinite(value)) continue;
      totals.set(key, (totals.get(key) ?? 0) + value);
    }
  };
  if (parentVotes && Object.keys(parentVotes).some((key) => !isBallotCountKey(key)))
    add(parentVotes);
  else countyVotes.forEach(add);
  const total = [...totals.values()].reduce((sum, votes) => sum + votes, 0);
  return [...totals.entries()]
    .map(([candidate, votes]) => ({ candidate, votes, share: percentOf(votes, total) }))
    .sort((a, b) => b.votes - a.votes || a.candidate.localeCompare(b.candidate));
}
