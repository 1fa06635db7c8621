import type { ReactNode } from "react";
import { Button, cx, formatCount } from "../../shared";
import type { CandidateVotes, FormFigures } from "../ocr";
import { PhotoViewer, type PhotoRegion } from "../photoViewer";
import { formatTurnout } from "./ConfirmDialog";
import { digitsValue } from "./editableForm";
import { issueLabel, type ValidationResult } from "./validation";

const NAME_INPUT_LIMIT = 140;
const inputClass =
  "h-8 w-full min-w-0 rounded-md border border-border bg-card px-2 text-sm focus-visible:outline-2 focus-visible:outline-ring";

const STATUS_PHRASES: Record<string, string> = {
  completed: "ready to confirm",
  manual_review: "needs review",
  failed: "failed",
  confirmed: "confirmed",
};

const TEXT_FIELDS = [
  ["station_name", "Name"],
  ["station_code", "Code"],
  ["county", "County"],
  ["constituency", "Constituency"],
  ["ward", "Ward"],
  ["presiding_officer", "Presiding officer"],
] as const;

const NUMBER_FIELDS = [
  ["registered_voters", "Registered"],
  ["total_votes_cast", "Total cast"],
  ["valid_votes", "Valid"],
  ["rejected_ballots", "Rejected"],
  ["disputed_ballots", "Disputed"],
  ["rejection_objected_to", "Rejection objected to"],
  ["spoilt_ballots", "Spoilt"],
] as const;

const severityClass = {
  error: "text-destructive",
  warning: "text-warning",
} as const;

function plural(n: number, word: string): string {
  return `${n} ${word}${n === 1 ? "" : "s"}`;
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="flex flex-col gap-1 text-xs text-muted-foreground">
      {label}
      {children}
    </label>
  );
}

function NumberInput({
  value,
  onChange,
  label,
}: {
  value: number | undefined;
  onChange: (value: number) => void;
  label?: string;
}) {
  return (
    <input
      type="text"
      inputMode="numeric"
      aria-label={label}
      value={String(value ?? 0)}
      onChange={(event) => onChange(digitsValue(event.target.value))}
      className={cx(inputClass, "text-right font-mono tabular-nums")}
    />
  );
}

/** The photo beside the figures as read, editable, with the live validation above them. */
export function FormEditor({
  status,
  flagged,
  form,
  onChange,
  changed,
  onReset,
  validation,
  rosterNames,
  photo,
  regions,
  onRegionsChange,
}: {
  status: string;
  /** The server's verdict or findings call for attention. */
  flagged: boolean;
  form: FormFigures;
  onChange: (form: FormFigures) => void;
  changed: boolean;
  onReset: () => void;
  validation: ValidationResult;
  rosterNames: readonly string[] | undefined;
  photo: string | null;
  regions: readonly PhotoRegion[];
  onRegionsChange: (regions: PhotoRegion[]) => void;
}) {
  const warn = flagged || validation.errors > 0;
  const roster = rosterNames?.length
    ? new Set(rosterNames.map((name) => name.trim().toLowerCase()))
    : null;
  const setRow = (index: number, patch: Partial<CandidateVotes>) =>
    onChange({
      ...form,
      candidate_votes: form.candidate_votes.map((row, i) =>
        i === index ? { ...row, ...patch } : row,
      ),
    });
  const turnout = validation.turnout;

  return (
    <div className="flex flex-col gap-4">
      <div
        data-testid="review-banner"
        data-tone={warn ? "warning" : "accent"}
        className={cx(
          "flex flex-wrap items-start justify-between gap-2 rounded-lg border p-3",
          warn
            ? "border-warning/40 bg-warning-soft text-warning-soft-foreground"
            : "border-accent/40 bg-accent-soft text-accent-soft-foreground",
        )}
      >
        <div className="flex flex-col gap-1">
          <p className="text-sm font-semibold">
            Results Review · {STATUS_PHRASES[status] ?? status}
          </p>
          <p className="text-xs">
            Confirm the agent&apos;s entered counts against the form photo, then submit. Reject if
            the photo is unreadable or the numbers do not match.
          </p>
        </div>
        {changed && (
          <Button variant="outline" size="sm" onClick={onReset}>
            Reset changes
          </Button>
        )}
      </div>

      <div className="grid gap-4 xl:grid-cols-[minmax(0,3fr)_minmax(0,2fr)]">
        <PhotoViewer
          src={photo}
          alt="results form photograph"
          height={520}
          regionsEnabled
          regions={regions}
          onRegionsChange={onRegionsChange}
          nextRegionLabel={`Region ${regions.length + 1}`}
        />

        <section aria-labelledby="entered-counts" className="flex flex-col gap-4">
          <h3 id="entered-counts" className="text-sm font-semibold">
            Entered counts
          </h3>
          {validation.issues.length > 0 && (
            <div
              role="alert"
              data-testid="review-issues"
              className="flex flex-col gap-1 rounded-md border border-border p-3 text-sm"
            >
              <p className="font-semibold">
                {validation.errors > 0
                  ? `${plural(validation.errors, "error")} must be fixed`
                  : `${plural(validation.warnings, "warning")} to review`}
              </p>
              <ul className="flex flex-col gap-0.5 text-xs">
                {validation.issues.map((issue, index) => (
                  <li
                    key={index}
                    className={severityClass[issue.severity] ?? "text-muted-foreground"}
                  >
                    {issueLabel(issue.code)}: {issue.message}
                  </li>
                ))}
              </ul>
            </div>
          )}

          <fieldset className="grid grid-cols-2 gap-2">
            <legend className="mb-1 text-xs font-semibold tracking-wide uppercase">
              Polling station
            </legend>
            {TEXT_FIELDS.map(([key, label]) => (
              <Field key={key} label={label}>
                <input
                  value={form[key] ?? ""}
                  onChange={(event) => onChange({ ...form, [key]: event.target.value })}
                  className={inputClass}
                />
              </Field>
            ))}
          </fieldset>

          <fieldset className="flex flex-col gap-2">
            <legend className="mb-1 text-xs font-semibold tracking-wide uppercase">
              Candidate votes
            </legend>
            {form.candidate_votes.length === 0 && (
              <p className="text-sm text-muted-foreground">No candidate rows. Add one below.</p>
            )}
            {form.candidate_votes.map((row, index) => {
              const n = index + 1;
              const name = row.candidate_name.trim();
              const fieldAdded = roster !== null && name !== "" && !roster.has(name.toLowerCase());
              return (
                <div key={index} className="flex items-center gap-2">
                  <input
                    value={row.candidate_name}
                    maxLength={NAME_INPUT_LIMIT}
                    placeholder="Candidate name"
                    aria-label={`Candidate ${n} name`}
                    onChange={(event) =>
                      setRow(index, {
                        candidate_name: event.target.value.slice(0, NAME_INPUT_LIMIT),
                      })
                    }
                    className={cx(inputClass, "flex-1")}
                  />
                  {fieldAdded && (
                    <span
                      title="Not on the campaign's ballot - added in the field. Verify the name before confirming."
                      className="rounded-sm bg-warning-soft px-1.5 py-0.5 font-mono text-[10px] text-warning-soft-foreground"
                    >
                      field-added
                    </span>
                  )}
                  <div className="w-24">
                    <NumberInput
                      value={row.votes}
                      label={name ? `Votes for ${name}` : `Votes for candidate ${n}`}
                      onChange={(votes) => setRow(index, { votes })}
                    />
                  </div>
                  <Button
                    variant="ghost"
                    size="sm"
                    aria-label={`Remove candidate ${n}`}
                    onClick={() =>
                      onChange({
                        ...form,
                        candidate_votes: form.candidate_votes.filter((_, i) => i !== index),
                      })
                    }
                  >
                    ×
                  </Button>
                </div>
              );
            })}
            <div className="flex items-center justify-between">
              <Button
                variant="outline"
                size="sm"
                onClick={() =>
                  onChange({
                    ...form,
                    candidate_votes: [...form.candidate_votes, { candidate_name: "", votes: 0 }],
                  })
                }
              >
                + Add candidate
              </Button>
              <span className="font-mono text-xs tabular-nums">
                Sum: {formatCount(validation.candidateSum)}
              </span>
            </div>
          </fieldset>

          <fieldset className="grid grid-cols-2 gap-2">
            <legend className="mb-1 text-xs font-semibold tracking-wide uppercase">Totals</legend>
            {NUMBER_FIELDS.map(([key, label]) => (
              <Field key={key} label={label}>
                <NumberInput
                  value={form[key]}
                  onChange={(value) => onChange({ ...form, [key]: value })}
                />
              </Field>
            ))}
            {turnout !== undefined && (
              <div className="flex flex-col gap-1 text-xs text-muted-foreground">
                Turnout
                <span
                  data-testid="review-turnout"
                  className={cx(
                    "font-mono text-sm tabular-nums",
                    turnout > 100
                      ? "text-destructive"
                      : turnout > 95
                        ? "text-warning"
                        : "text-foreground",
                  )}
                >
                  {formatTurnout(turnout)}
                </span>
              </div>
            )}
          </fieldset>
        </section>
      </div>
    </div>
  );
}
