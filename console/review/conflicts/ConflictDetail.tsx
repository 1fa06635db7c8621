import { useCallback, useState, type ReactNode } from "react";
import { LocationMap, type MapPoint } from "../../results";
import { Button, StatusBadge, cx, formatCount } from "../../shared";
import { NotesField, failureText, useLoaded } from "../inbox";
import { getConflictDetail, resolveConflict } from "./conflictsApi";
import {
  DECISIONS,
  absoluteTime,
  candidateKeys,
  conflictStatusInfo,
  conflictTypeInfo,
  distanceText,
  formTotal,
  votesFor,
  type ConflictDetail,
  type ConflictSubmission,
  type DecisionAction,
} from "./records";

const NOTICE_CLASS = {
  error:
    "rounded-md border border-destructive/40 bg-destructive/5 px-3 py-2 text-sm text-destructive",
  success: "rounded-md border border-success/40 bg-success-soft px-3 py-2 text-sm text-success",
};

/** A line above a conflict pane: a failure (announced at once) or a success. */
export function Notice({ tone, children }: { tone: "error" | "success"; children: ReactNode }) {
  return (
    <p role={tone === "error" ? "alert" : "status"} className={NOTICE_CLASS[tone]}>
      {children}
    </p>
  );
}

function Fact({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex flex-col">
      <dt className="text-xs text-muted-foreground">{label}</dt>
      <dd className="text-sm break-words">{children}</dd>
    </div>
  );
}

const agentOf = (submission: ConflictSubmission) =>
  submission.agent_name || submission.agent_id || "Unknown agent";

function SubmissionCard({
  title,
  submission,
  other,
  keys,
  outside,
  chosen,
  canChoose,
  onChoose,
}: {
  title: string;
  submission: ConflictSubmission;
  other: ConflictSubmission;
  keys: readonly string[];
  outside: boolean;
  chosen: boolean;
  canChoose: boolean;
  onChoose: () => void;
}) {
  const submitted = submission.submitted_at ?? submission.created_at;
  const photo = submission.photo_download_url || submission.photo_url;
  const hasGps = typeof submission.gps_lat === "number" && typeof submission.gps_lng === "number";
  return (
    <section
      aria-label={title}
      className={cx(
        "flex min-w-0 flex-col gap-3 rounded-lg border bg-card p-4",
        chosen ? "border-primary ring-2 ring-primary/40" : "border-border",
      )}
    >
      <div className="flex items-start justify-between gap-2">
        <div className="min-w-0">
          <h3 className="text-sm font-semibold">{title}</h3>
          <p className="truncate text-xs text-muted-foreground">
            {agentOf(submission)} · {absoluteTime(submitted)}
          </p>
        </div>
        <Button
          size="sm"
          variant={chosen ? "primary" : "outline"}
          disabled={!canChoose}
          onClick={onChoose}
        >
          {chosen ? "Selected" : "Select"}
        </Button>
      </div>
      <dl className="grid grid-cols-2 gap-2">
        <Fact label="Agent">{agentOf(submission)}</Fact>
        <Fact label="Submitted">{absoluteTime(submitted)}</Fact>
        {submission.agent_phone && <Fact label="Phone">{submission.agent_phone}</Fact>}
        {hasGps && (
          <Fact label="GPS">
            {submission.gps_lat!.toFixed(5)}, {submission.gps_lng!.toFixed(5)}
          </Fact>
        )}
        <Fact label="Active">{submission.is_active === false ? "No (deactivated)" : "Yes"}</Fact>
        {submission.evidence_hash && (
          <Fact label="Evidence">
            <span className="font-mono">{submission.evidence_hash.slice(0, 10)}…</span>
          </Fact>
        )}
      </dl>
      {outside && (
        <p className="rounded-md bg-warning-soft px-2 py-1 text-xs text-warning">
          Submitted outside this agent&apos;s station assignment
        </p>
      )}
      {photo && (
        <div className="flex flex-col gap-1">
          <p className="text-xs font-medium">Form 34A photo</p>
          <a href={photo} target="_blank" rel="noreferrer">
            <img
              src={photo}
              alt={`${title} Form 34A`}
              loading="lazy"
              className="h-40 w-full rounded-md object-contain"
            />
          </a>
        </div>
      )}
      <div className="flex flex-col gap-1">
        <p className="text-xs font-medium">
          Vote counts (candidates in rows mismatched ones highlighted)
        </p>
        {keys.length === 0 ? (
          <p className="text-xs text-muted-foreground">No votes recorded.</p>
        ) : (
          <table className="w-full text-sm">
            <tbody>
              {keys.map((key) => {
                const votes = votesFor(submission, key);
                const mismatched = votes !== votesFor(other, key);
                return (
                  <tr key={key} data-mismatch={mismatched || undefined}>
                    <td className="py-0.5">Candidate {key}</td>
                    <td
                      className={cx(
                        "py-0.5 text-right font-mono tabular-nums",
                        mismatched && "font-bold text-destructive",
                      )}
                    >
                      {formatCount(votes)}
                    </td>
                  </tr>
                );
              })}
              <tr className="border-t border-border font-medium">
                <td className="py-0.5">Total</td>
                <td className="py-0.5 text-right font-mono tabular-nums">
                  {formatCount(formTotal(submission, keys))}
                </td>
              </tr>
            </tbody>
          </table>
        )}
      </div>
    </section>
  );
}

/** One conflict: the facts, both submissions side by side, the decision and the audit trail. */
export function ConflictDetailPane({
  campaignId,
  conflictId,
  onDecided,
}: {
  campaignId: string;
  conflictId: string;
  onDecided: () => void;
}) {
  const [decision, setDecision] = useState<DecisionAction>("accept_original");
  const [note, setNote] = useState("");
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);

  const readDetail = useCallback(
    (): Promise<ConflictDetail | null> => getConflictDetail(campaignId, conflictId),
    [campaignId, conflictId],
  );
  const {
    data: detail,
    loading,
    error: loadError,
    load: read,
  } = useLoaded({
    read: readDetail,
    initial: null,
    describe: (failure) => failureText(failure, "Failed to load conflict"),
  });

  const resolve = async () => {
    if (!note.trim()) {
      setError("Resolution notes are required.");
      return;
    }
    setSaving(true);
    setError(null);
    try {
      const message = await resolveConflict(campaignId, conflictId, decision, note);
      setSuccess(message ?? "Conflict resolved.");
      void read();
      onDecided();
    } catch (failure) {
      setError(failureText(failure, "Resolve failed"));
    } finally {
      setSaving(false);
    }
  };

  if (!detail) {
    if (loading) {
      return (
        <p role="status" className="p-4 text-sm text-muted-foreground">
          Loading conflict...
        </p>
      );
    }
    return (
      <div
        role="alert"
        className="flex flex-col items-start gap-2 rounded-md border border-destructive/40 bg-destructive/5 p-3 text-sm text-destructive"
      >
        {loadError ?? "Failed to load conflict"}
        <Button variant="outline" size="sm" onClick={() => void read()}>
          Try again
        </Button>
      </div>
    );
  }

  const { conflict, original, duplicate, audit_log } = detail;
  const typeInfo = conflictTypeInfo(conflict.conflict_type);
  const status = conflictStatusInfo(conflict.status);
  const pending = conflict.status === "pending";
  const stationName = detail.station_name || conflict.station_name;
  const stationCode = detail.station_code || conflict.station_code;
  const keys = candidateKeys(original, duplicate);
  const metadata = conflict.metadata ?? {};
  const points: MapPoint[] = [];
  for (const [label, submission] of [
    ["First", original],
    ["Second", duplicate],
  ] as const) {
    if (typeof submission.gps_lat === "number" && typeof submission.gps_lng === "number") {
      points.push({
        lat: submission.gps_lat,
        lng: submission.gps_lng,
        label: `${label}: ${agentOf(submission)}`,
      });
    }
  }
  const agents =
    conflict.is_same_agent === true
      ? "Same agent"
      : conflict.is_same_agent === false
        ? "Different agents"
        : "-";

  return (
    <div className="flex flex-col gap-4" data-testid="conflict-detail">
      <div className="flex items-start justify-between gap-2">
        <div>
          <h2 className="text-base font-semibold">{typeInfo.label}</h2>
          <p className="text-sm text-muted-foreground">
            <bdi>{stationName || `Station ${conflict.station_id}`}</bdi>
            {stationCode && ` · ${stationCode}`}
          </p>
        </div>
        <StatusBadge tone={status.detailTone}>{status.detail}</StatusBadge>
      </div>
      {error && <Notice tone="error">{error}</Notice>}
      {success && <Notice tone="success">{success}</Notice>}
      <div className="flex flex-col gap-3 rounded-lg border border-border bg-card p-4">
        <dl className="grid grid-cols-2 gap-3 xl:grid-cols-4">
          <Fact label="Type">{typeInfo.label}</Fact>
          <Fact label="Agents">{agents}</Fact>
          <Fact label="Detected">{absoluteTime(conflict.created_at)}</Fact>
          <Fact label="GPS distance">{distanceText(metadata.gps_distance_meters) ?? "-"}</Fact>
        </dl>
        {typeInfo.explanation && (
          <p className="text-xs text-muted-foreground">{typeInfo.explanation}</p>
        )}
      </div>
      {points.length > 0 && <LocationMap points={points} height={176} />}
      <div className="grid gap-4 xl:grid-cols-2">
        <SubmissionCard
          title="First submission"
          submission={original}
          other={duplicate}
          keys={keys}
          outside={metadata.original_submitted_outside_assignment === true}
          chosen={decision === "accept_original"}
          canChoose={pending}
          onChoose={() => setDecision("accept_original")}
        />
        <SubmissionCard
          title="Second submission"
          submission={duplicate}
          other={original}
          keys={keys}
          outside={metadata.duplicate_submitted_outside_assignment === true}
          chosen={decision === "accept_duplicate"}
          canChoose={pending}
          onChoose={() => setDecision("accept_duplicate")}
        />
      </div>
      {pending ? (
        <section
          aria-labelledby="resolve-conflict"
          className="flex flex-col gap-3 rounded-lg border border-border bg-card p-4"
        >
          <h3 id="resolve-conflict" className="text-sm font-semibold">
            Resolve conflict
          </h3>
          <div role="group" aria-label="Decision" className="flex flex-wrap gap-2">
            {DECISIONS.map(({ action, label }) => (
              <button
                key={action}
                type="button"
                aria-pressed={decision === action}
                onClick={() => setDecision(action)}
                className={cx(
                  "cursor-pointer rounded-full border px-3 py-1 text-xs",
                  decision === action
                    ? "border-primary bg-primary text-primary-foreground"
                    : "border-border hover:bg-muted",
                )}
              >
                {label}
              </button>
            ))}
          </div>
          <NotesField
            label="Decision notes (required, will be saved to audit log)"
            value={note}
            onChange={setNote}
            placeholder="Why is this the right call?"
          />
          <div>
            <Button
              size="sm"
              disabled={saving || note.trim() === ""}
              onClick={() => void resolve()}
            >
              {saving ? "Saving..." : "Confirm resolution"}
            </Button>
          </div>
        </section>
      ) : (
        conflict.resolution && (
          <section className="flex flex-col gap-1 rounded-lg border border-border bg-card p-4">
            <h3 className="text-sm font-semibold">Resolution</h3>
            <p className="text-sm">{conflict.resolution}</p>
            <p className="text-xs text-muted-foreground">
              {absoluteTime(conflict.resolved_at)}
              {conflict.resolved_by && ` · by ${conflict.resolved_by.slice(0, 8)}`}
            </p>
          </section>
        )
      )}
      <section className="flex flex-col gap-2 rounded-lg border border-border bg-card p-4">
        <h3 className="text-sm font-semibold">Audit trail</h3>
        {audit_log.length === 0 ? (
          <p className="text-xs text-muted-foreground">No audit entries.</p>
        ) : (
          <ol className="flex flex-col gap-2">
            {audit_log.map((entry) => {
              const details = entry.details ?? {};
              const text = details.reason ?? details.resolution;
              return (
                <li key={entry.id} className="text-xs">
                  <p>
                    <span className="font-medium">{entry.action.replaceAll("_", " ")}</span>{" "}
                    <span className="text-muted-foreground">{absoluteTime(entry.created_at)}</span>
                  </p>
                  {(details.strategy || text) && (
                    <p className="text-muted-foreground">
                      {details.strategy && `Strategy: ${details.strategy.replaceAll("_", " ")}. `}
                      {text}
                    </p>
                  )}
                  {entry.actor_id && (
                    <p className="text-muted-foreground">Actor: {entry.actor_id.slice(0, 8)}…</p>
                  )}
                </li>
              );
            })}
          </ol>
        )}
      </section>
    </div>
  );
}
