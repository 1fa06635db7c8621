// Candidate shares for the race snapshot panel.
import { percentOf } from "../../shared";

/** Keys of `candidate_votes` that are ballot counts, never candidates. */
const BALLOT_COUNT_KEYS = new Set([
  "rejected_ballots",
  "disputed_ballots",
  "rejection_objected_to",
  "spoilt_ballots",
]);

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
      if (BALLOT_COUNT_KEYS.has(key) || !Number.isFinite(value)) continue;
      totals.set(key, (totals.get(key) ?? 0) + value);
    }
  };
  if (parentVotes && Object.keys(parentVotes).some((key) => !BALLOT_COUNT_KEYS.has(key)))
    add(parentVotes);
  else countyVotes.forEach(add);
  const total = [...totals.values()].reduce((sum, votes) => sum + votes, 0);
  return [...totals.entries()]
    .map(([candidate, votes]) => ({ candidate, votes, share: percentOf(votes, total) }))
    .sort((a, b) => b.votes - a.votes || a.candidate.localeCompare(b.candidate));
}
