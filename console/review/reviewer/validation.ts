// The arithmetic of a results form, checked on every edit: station present,
// candidate rows sound, candidate sum equal to valid votes, total cast equal
// to valid + rejected + disputed, and turnout within the register.
import type { FormFigures } from "../ocr";

export type IssueSeverity = "error" | "warning";

export interface ValidationIssue {
  field: string;
  code: string;
  message: string;
  severity: IssueSeverity;
}

export interface ValidationResult {
  issues: ValidationIssue[];
  errors: number;
  warnings: number;
  candidateSum: number;
  expectedTotal: number;
  /** Absent when there is no register or nothing cast. */
  turnout?: number;
}

export const VOTE_CAP = 5000;
export const NAME_LIMIT = 120;

const ISSUE_LABELS: Record<string, string> = {
  sum_mismatch: "Sum mismatch",
  total_mismatch: "Total mismatch",
  exceeds_registered: "Turnout over 100%",
  high_turnout: "High turnout",
  no_candidates: "No candidates",
  negative_votes: "Negative votes",
  negative_rejected: "Negative ballots",
  vote_out_of_range: "Votes out of range",
  missing_station: "Missing station",
  missing_candidate_name: "Missing name",
  name_too_long: "Name too long",
  non_integer: "Not a whole number",
  benford_anomaly: "Digit anomaly",
};

/** The label shown before an issue's message; an unknown code shows as itself. */
export function issueLabel(code: string): string {
  return Object.hasOwn(ISSUE_LABELS, code) ? ISSUE_LABELS[code] : code;
}

const grouped = new Intl.NumberFormat("en-KE", { maximumFractionDigits: 0 });
const oneDecimal = new Intl.NumberFormat("en-KE", {
  minimumFractionDigits: 1,
  maximumFractionDigits: 1,
});

/** A missing or unreadable figure counts as 0. */
const figure = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) ? value : 0;

/** Turnout in percent, or undefined without a register or anything cast. */
export function turnoutOf(
  form: FormFigures,
  registered: number,
  candidateSum: number,
): number | undefined {
  if (!(registered > 0)) return undefined;
  const expected =
    figure(form.valid_votes) + figure(form.rejected_ballots) + figure(form.disputed_ballots);
  const cast = figure(form.total_votes_cast) || expected || candidateSum;
  return cast > 0 ? (cast / registered) * 100 : undefined;
}

export function validateForm(form: FormFigures, registeredVoters: number): ValidationResult {
  const issues: ValidationIssue[] = [];
  const error = (field: string, code: string, message: string) =>
    issues.push({ field, code, message, severity: "error" });

  if (!(form.station_code ?? "").trim() && !(form.station_name ?? "").trim()) {
    error("station_code", "missing_station", "Station name or code is required.");
  }
  const rows = form.candidate_votes ?? [];
  if (rows.length === 0) {
    error("candidate_votes", "no_candidates", "No candidate vote data entered.");
  }

  let candidateSum = 0;
  rows.forEach((row, index) => {
    const field = `candidate_votes.${index}`;
    const n = index + 1;
    const name = (row.candidate_name ?? "").trim();
    if (!name) {
      error(field, "missing_candidate_name", `Row ${n}: candidate name is required.`);
    } else if (name.length > NAME_LIMIT) {
      error(field, "name_too_long", `Row ${n}: candidate name exceeds ${NAME_LIMIT} characters.`);
    }
    const who = name || `Row ${n}`;
    const votes = row.votes;
    if (!Number.isInteger(votes)) {
      error(field, "non_integer", `${who}: vote count must be a whole number.`);
    } else if (votes < 0) {
      error(field, "negative_votes", `${who}: negative vote count (${votes}).`);
    } else if (votes > VOTE_CAP) {
      error(field, "vote_out_of_range", `${who}: ${votes} exceeds per-station cap of ${VOTE_CAP}.`);
    } else {
      candidateSum += votes;
    }
  });

  const valid = figure(form.valid_votes);
  if (valid > 0 && candidateSum > 0 && valid !== candidateSum) {
    error(
      "valid_votes",
      "sum_mismatch",
      `Sum of candidate votes (${grouped.format(candidateSum)}) does not match valid votes (${grouped.format(valid)}).`,
    );
  }
  const rejected = figure(form.rejected_ballots);
  const disputed = figure(form.disputed_ballots);
  if (rejected < 0) {
    error(
      "rejected_ballots",
      "negative_rejected",
      `Rejected ballots cannot be negative (${rejected}).`,
    );
  }
  if (disputed < 0) {
    error(
      "disputed_ballots",
      "negative_rejected",
      `Disputed ballots cannot be negative (${disputed}).`,
    );
  }

  const expectedTotal = valid + rejected + disputed;
  const total = figure(form.total_votes_cast);
  if (total > 0 && expectedTotal > 0 && total !== expectedTotal) {
    error(
      "total_votes_cast",
      "total_mismatch",
      `Total votes cast (${grouped.format(total)}) should equal valid + rejected + disputed (${grouped.format(expectedTotal)}).`,
    );
  }

  const turnout = turnoutOf(form, registeredVoters, candidateSum);
  if (turnout !== undefined) {
    const cast = total || expectedTotal || candidateSum;
    if (turnout > 100) {
      error(
        "turnout",
        "exceeds_registered",
        `Turnout ${oneDecimal.format(turnout)}% exceeds registered voters (${grouped.format(cast)} cast, ${grouped.format(registeredVoters)} registered).`,
      );
    } else if (turnout > 95) {
      issues.push({
        field: "turnout",
        code: "high_turnout",
        message: `High turnout: ${oneDecimal.format(turnout)}%. Double-check the tally.`,
        severity: "warning",
      });
    }
  }

  const errors = issues.filter((issue) => issue.severity === "error").length;
  const result: ValidationResult = {
    issues,
    errors,
    warnings: issues.length - errors,
    candidateSum,
    expectedTotal,
  };
  if (turnout !== undefined) result.turnout = turnout;
  return result;
}
