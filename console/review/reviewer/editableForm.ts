// The form the reviewer edits: the figures as read, with every field present,
// seeded with the campaign's candidate when a form needing review has no rows.
import { emptyFormFigures, type FormFigures, type OcrResult } from "../ocr";

const SEEDED_STATUSES = new Set(["manual_review", "failed", "pending"]);

const whole = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

/** A complete copy of a record's figures: missing counts are 0, missing rows none. */
export function formFrom(figures: FormFigures | undefined | null): FormFigures {
  const base = emptyFormFigures();
  if (!figures) return base;
  return {
    ...base,
    ...figures,
    station_name: figures.station_name ?? "",
    station_code: figures.station_code ?? "",
    candidate_votes: (figures.candidate_votes ?? []).map((row) => ({
      ...row,
      candidate_name: row.candidate_name ?? "",
      votes: whole(row.votes),
    })),
    registered_voters: whole(figures.registered_voters),
    total_votes_cast: whole(figures.total_votes_cast),
    valid_votes: whole(figures.valid_votes),
    rejected_ballots: whole(figures.rejected_ballots),
    disputed_ballots: whole(figures.disputed_ballots),
  };
}

/** The form as first shown: the figures as read, seeded when they have no candidate rows. */
export function initialForm(record: OcrResult, campaignCandidate: string | undefined): FormFigures {
  const form = formFrom(record.extracted_data);
  const seed = (campaignCandidate ?? "").trim();
  if (form.candidate_votes.length === 0 && SEEDED_STATUSES.has(record.status) && seed) {
    form.candidate_votes = [{ candidate_name: seed, votes: 0 }];
  }
  return form;
}

function canonical(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(canonical);
  if (value !== null && typeof value === "object") {
    return Object.fromEntries(
      Object.entries(value)
        .filter(([, inner]) => inner !== undefined)
        .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
        .map(([key, inner]) => [key, canonical(inner)]),
    );
  }
  return value;
}

/** Whether two forms differ in content (key order aside). */
export function formsDiffer(a: FormFigures, b: FormFigures): boolean {
  return JSON.stringify(canonical(a)) !== JSON.stringify(canonical(b));
}

/** Digits only: every other character is dropped, and nothing at all is 0. */
export function digitsValue(text: string): number {
  const digits = text.replace(/\D/g, "");
  return digits ? Number(digits) : 0;
}

/** The registered voters the turnout is checked against. */
export function registeredForValidation(
  record: OcrResult,
  stationVoters: number | undefined,
  form: FormFigures,
): number {
  const known = stationVoters ?? record.extracted_data?.registered_voters;
  return typeof known === "number" && known > 0 ? known : whole(form.registered_voters);
}

/** The photo address, when it is one the viewer may load. */
export function photoAddress(record: OcrResult): string | null {
  const address = record.photo_download_url || record.photo_url || "";
  return /^(https?:|data:|blob:)/i.test(address) ? address : null;
}

/** Confirmed, or rejected by a person. */
export function alreadyReviewed(record: OcrResult): boolean {
  return (
    record.status === "confirmed" || (record.status === "failed" && Boolean(record.reviewed_by))
  );
}
