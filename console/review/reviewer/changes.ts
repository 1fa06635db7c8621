// What the reviewer changed from the figures as read, for the confirmation.
import { type FormFigures } from "../ocr";

export interface ChangeEntry {
  field: string;
  label: string;
  before: string;
  after: string;
}

const TEXT_FIELDS = [
  ["station_name", "Station name"],
  ["station_code", "Station code"],
  ["county", "County"],
  ["constituency", "Constituency"],
  ["ward", "Ward"],
  ["presiding_officer", "Presiding officer"],
] as const;

const NUMBER_FIELDS = [
  ["registered_voters", "Registered voters"],
  ["total_votes_cast", "Total votes cast"],
  ["valid_votes", "Valid votes"],
  ["rejected_ballots", "Rejected"],
  ["disputed_ballots", "Disputed"],
] as const;

const grouped = new Intl.NumberFormat("en-KE", { maximumFractionDigits: 0 });
const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const nameKey = (name: string | undefined) => (name ?? "").trim().toLowerCase();

export function changeSummary(read: FormFigures, edited: FormFigures): ChangeEntry[] {
  const changes: ChangeEntry[] = [];
  for (const [field, label] of TEXT_FIELDS) {
    const before = (read[field] ?? "").trim();
    const after = (edited[field] ?? "").trim();
    if (before !== after)
      changes.push({ field, label, before: before || "-", after: after || "-" });
  }
  for (const [field, label] of NUMBER_FIELDS) {
    const before = count(read[field]);
    const after = count(edited[field]);
    if (before !== after) {
      changes.push({ field, label, before: grouped.format(before), after: grouped.format(after) });
    }
  }

  const readVotes = new Map<string, number>();
  for (const row of read.candidate_votes ?? []) {
    const key = nameKey(row.candidate_name);
    if (!readVotes.has(key)) readVotes.set(key, count(row.votes));
  }
  const editedKeys = new Set<string>();
  for (const row of edited.candidate_votes ?? []) {
    const key = nameKey(row.candidate_name);
    if (editedKeys.has(key)) continue;
    editedKeys.add(key);
    const entry = {
      field: `candidate_votes.${key}`,
      label: `Votes - ${(row.candidate_name ?? "").trim()}`,
    };
    const after = grouped.format(count(row.votes));
    if (!readVotes.has(key)) {
      changes.push({ ...entry, before: "-", after });
    } else if (readVotes.get(key) !== count(row.votes)) {
      changes.push({ ...entry, before: grouped.format(readVotes.get(key) ?? 0), after });
    }
  }
  const reported = new Set<string>();
  for (const row of read.candidate_votes ?? []) {
    const key = nameKey(row.candidate_name);
    if (editedKeys.has(key) || reported.has(key)) continue;
    reported.add(key);
    changes.push({
      field: `candidate_votes.${key}`,
      label: `Votes - ${(row.candidate_name ?? "").trim()}`,
      before: grouped.format(count(row.votes)),
      after: "-",
    });
  }
  return changes;
}
