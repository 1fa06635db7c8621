import { describe, expect, it } from "vitest";
import type { FormFigures } from "../ocr";
import { issueLabel, validateForm } from "./validation";

function form(patch: Partial<FormFigures> = {}, votes: number[] = [120, 150, 60]): FormFigures {
  return {
    station_name: "Hill School",
    station_code: "047/001",
    candidate_votes: votes.map((count, i) => ({ candidate_name: `C${i + 1}`, votes: count })),
    registered_voters: 0,
    total_votes_cast: 0,
    valid_votes: 330,
    rejected_ballots: 0,
    disputed_ballots: 0,
    ...patch,
  };
}

const codes = (f: FormFigures, registered = 0) =>
  validateForm(f, registered).issues.map((issue) => issue.code);

describe("form validation", () => {
  it.each([
    ["a sound form", form(), 0, []],
    [
      "a sum mismatch",
      form({ valid_votes: 331 }),
      0,
      [
        [
          "valid_votes",
          "sum_mismatch",
          "Sum of candidate votes (330) does not match valid votes (331).",
        ],
      ],
    ],
    ["valid votes 0 (sum check off)", form({ valid_votes: 0 }), 0, []],
    ["total cast 0 (total check off)", form({ total_votes_cast: 0, rejected_ballots: 5 }), 0, []],
    [
      "a total mismatch",
      form({ total_votes_cast: 1340, valid_votes: 330, rejected_ballots: 5 }),
      0,
      [
        [
          "total_votes_cast",
          "total_mismatch",
          "Total votes cast (1,340) should equal valid + rejected + disputed (335).",
        ],
      ],
    ],
    [
      "a negative row, left out of the sum",
      form({ valid_votes: 270 }, [120, 150, -5]),
      0,
      [["candidate_votes.2", "negative_votes", "C3: negative vote count (-5)."]],
    ],
    [
      "a row above the cap",
      form({ valid_votes: 0 }, [5001]),
      0,
      [["candidate_votes.0", "vote_out_of_range", "C1: 5001 exceeds per-station cap of 5000."]],
    ],
    [
      "a fraction of a vote",
      form({ valid_votes: 0 }, [1.5]),
      0,
      [["candidate_votes.0", "non_integer", "C1: vote count must be a whole number."]],
    ],
    [
      "no station, no rows",
      form({ station_name: " ", station_code: "", valid_votes: 0 }, []),
      0,
      [
        ["station_code", "missing_station", "Station name or code is required."],
        ["candidate_votes", "no_candidates", "No candidate vote data entered."],
      ],
    ],
    [
      "negative ballots",
      form({ rejected_ballots: -2, disputed_ballots: -1 }),
      0,
      [
        ["rejected_ballots", "negative_rejected", "Rejected ballots cannot be negative (-2)."],
        ["disputed_ballots", "negative_rejected", "Disputed ballots cannot be negative (-1)."],
      ],
    ],
    [
      "700 cast of 684",
      form({ total_votes_cast: 700, valid_votes: 0 }),
      684,
      [
        [
          "turnout",
          "exceeds_registered",
          "Turnout 102.3% exceeds registered voters (700 cast, 684 registered).",
        ],
      ],
    ],
    [
      "660 cast of 684",
      form({ total_votes_cast: 660, valid_votes: 0 }),
      684,
      [["turnout", "high_turnout", "High turnout: 96.5%. Double-check the tally."]],
    ],
    [
      "the candidate sum as cast",
      form({ valid_votes: 0 }),
      340,
      [["turnout", "high_turnout", "High turnout: 97.1%. Double-check the tally."]],
    ],
  ] as const)("%s", (_name, f, registered, expected) => {
    const result = validateForm(f, registered);
    expect(result.issues.map((i) => [i.field, i.code, i.message])).toEqual(expected);
  });

  it("names empty and long rows by number and keeps the order of the checks", () => {
    const f = form({ valid_votes: 10 }, [5, 5, -1]);
    f.candidate_votes[0].candidate_name = "  ";
    f.candidate_votes[1].candidate_name = "x".repeat(121);
    expect(validateForm(f, 0).issues.map((i) => i.message)).toEqual([
      "Row 1: candidate name is required.",
      "Row 2: candidate name exceeds 120 characters.",
      "C3: negative vote count (-1).",
    ]);
  });

  it("counts errors and warnings and reports the sums", () => {
    const warned = validateForm(form({ total_votes_cast: 660, valid_votes: 0 }), 684);
    expect([warned.errors, warned.warnings, warned.candidateSum, warned.expectedTotal]).toEqual([
      0, 1, 330, 0,
    ]);
    expect(warned.turnout).toBeCloseTo(96.49, 2);
    expect(validateForm(form(), 0).turnout).toBeUndefined();
    expect(codes(form({ valid_votes: 331, total_votes_cast: 700 }), 684)).toEqual([
      "sum_mismatch",
      "total_mismatch",
      "exceeds_registered",
    ]);
  });

  it.each([
    ["sum_mismatch", "Sum mismatch"],
    ["high_turnout", "High turnout"],
    ["benford_anomaly", "Digit anomaly"],
    ["non_integer", "Not a whole number"],
    ["below_confidence", "below_confidence"],
  ])("labels %s as %s", (code, label) => {
    expect(issueLabel(code)).toBe(label);
  });
});
