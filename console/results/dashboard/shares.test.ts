import { describe, expect, it } from "vitest";
import { candidateShares } from "./shares";

describe("candidateShares", () => {
  it("takes the national parent's votes, drops ballot counts, sorts highest first", () => {
    const shares = candidateShares(
      {
        NIA: 300,
        KIP: 600,
        UMA: 100,
        spoilt_ballots: 5000,
        rejected_ballots: 1,
        disputed_ballots: 2,
        rejection_objected_to: 3,
      },
      [{ KIP: 1 }],
    );
    expect(shares).toEqual([
      { candidate: "KIP", votes: 600, share: 60 },
      { candidate: "NIA", votes: 300, share: 30 },
      { candidate: "UMA", votes: 100, share: 10 },
    ]);
  });

  it("sums the county tallies when the parent has no candidate votes", () => {
    const shares = candidateShares({ spoilt_ballots: 9 }, [
      { A: 10, spoilt_ballots: 4 },
      { A: 5, B: 5 },
      null,
    ]);
    expect(shares).toEqual([
      { candidate: "A", votes: 15, share: 75 },
      { candidate: "B", votes: 5, share: 25 },
    ]);
  });

  it("a zero total gives zero shares; nothing gives nothing", () => {
    expect(candidateShares(null, [{ A: 0, B: 0 }])).toEqual([
      { candidate: "A", votes: 0, share: 0 },
      { candidate: "B", votes: 0, share: 0 },
    ]);
    expect(candidateShares(undefined, [])).toEqual([]);
  });
});
