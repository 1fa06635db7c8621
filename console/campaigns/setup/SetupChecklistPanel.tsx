// The "Get your campaign ready" card: the steps still to take before election
// day, grouped, with their links, and skips for users who run the settings.
import { ChevronDown } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { Link } from "react-router";
import { Button, cx } from "../../shared";
import {
  allSettled,
  buildGroups,
  buildRows,
  checklistCountLine,
  checklistDescription,
  openGroupKey,
  type ChecklistGroup,
  type ChecklistRow,
} from "./checklist";
import type { ChecklistGroupKey } from "./checklistSteps";
import { isChecklistDismissed, rememberChecklistDismissed } from "./dismissal";
import { useSetupChecklist } from "./useSetupChecklist";

export interface SetupChecklistPanelProps {
  campaignId: string;
  /** The campaign's mobilization switch; only an explicit false turns it off. */
  fieldModule: boolean | null | undefined;
  campaignLoaded: boolean;
  has: (capability: string) => boolean;
  capabilitiesLoaded: boolean;
}

export function SetupChecklistPanel({
  campaignId,
  fieldModule,
  campaignLoaded,
  has,
  capabilitiesLoaded,
}: SetupChecklistPanelProps) {
  const [dismissed, setDismissed] = useState(() => isChecklistDismissed(campaignId));
  const [completed, setCompleted] = useState(false);
  const [chosenGroup, setChosenGroup] = useState<ChecklistGroupKey | null | undefined>(undefined);
  const { checklist, loadFailed, saveError, saving, reload, setSkipped } = useSetupChecklist(
    campaignId,
    !dismissed,
  );

  useEffect(() => {
    setDismissed(isChecklistDismissed(campaignId));
    setCompleted(false);
    setChosenGroup(undefined);
  }, [campaignId]);

  const rows = useMemo(
    () => (checklist ? buildRows(checklist, has, fieldModule) : []),
    [checklist, has, fieldModule],
  );
  const groups = useMemo(() => buildGroups(rows), [rows]);
  const ready = capabilitiesLoaded && campaignLoaded && checklist !== null;
  const settled = ready && allSettled(rows);

  useEffect(() => {
    if (settled) setCompleted(true);
  }, [settled]);

  // Completed stays completed: a later reload that fails (offline) changes nothing.
  if (dismissed || completed) return null;
  if (loadFailed) {
    return (
      <section
        data-testid="setup-checklist"
        className="rounded-lg border border-border bg-card p-4 text-card-foreground"
      >
        <div className="flex items-center justify-between gap-3">
          <p className="text-sm text-muted-foreground">Setup status unavailable.</p>
          <Button variant="outline" size="sm" onClick={reload}>
            Retry
          </Button>
        </div>
      </section>
    );
  }
  if (!ready || checklist.hidden || rows.length === 0 || settled) return null;

  const canSkip = has("campaign.settings");
  const open = openGroupKey(groups, chosenGroup);
  const dismiss = () => {
    rememberChecklistDismissed(campaignId);
    setDismissed(true);
  };

  return (
    <section
      data-testid="setup-checklist"
      aria-labelledby="setup-checklist-title"
      className="flex flex-col gap-3 rounded-lg border border-border bg-card p-4 text-card-foreground"
    >
      <header className="flex items-start justify-between gap-4">
        <div className="flex min-w-0 flex-col gap-1">
          <h2 id="setup-checklist-title" className="text-base font-semibold tracking-tight">
            Get your campaign ready
          </h2>
          <p className="text-sm text-muted-foreground">{checklistDescription(rows)}</p>
        </div>
        <Button variant="ghost" size="sm" onClick={dismiss}>
          Dismiss
        </Button>
      </header>
      <p className="font-mono text-xs text-muted-foreground">{checklistCountLine(rows)}</p>
      {saveError && (
        <p role="alert" className="text-sm text-destructive">
          {saveError}
        </p>
      )}
      <div className="flex flex-col divide-y divide-border rounded-md border border-border">
        {groups.map((group) => (
          <GroupBlock
            key={group.key}
            campaignId={campaignId}
            group={group}
            open={open === group.key}
            onToggle={() => setChosenGroup(open === group.key ? null : group.key)}
            canSkip={canSkip}
            saving={saving}
            onSkip={setSkipped}
          />
        ))}
      </div>
    </section>
  );
}

function GroupBlock({
  campaignId,
  group,
  open,
  onToggle,
  canSkip,
  saving,
  onSkip,
}: {
  campaignId: string;
  group: ChecklistGroup;
  open: boolean;
  onToggle: () => void;
  canSkip: boolean;
  saving: boolean;
  onSkip: (key: string, skip: boolean) => void;
}) {
  const bodyId = `setup-group-${group.key}`;
  return (
    <div>
      <button
        type="button"
        aria-expanded={open}
        aria-controls={bodyId}
        onClick={onToggle}
        className="flex w-full cursor-pointer items-center gap-2 px-3 py-2.5 text-left text-sm font-medium hover:bg-muted/60"
      >
        <ChevronDown
          className={cx("size-4 text-muted-foreground transition-transform", !open && "-rotate-90")}
          aria-hidden
        />
        <span className="flex-1">{group.title}</span>
        <span
          className={cx(
            "font-mono text-xs",
            group.complete ? "text-success" : "text-muted-foreground",
          )}
        >
          {group.done + group.skipped} of {group.rows.length}
        </span>
      </button>
      {open && (
        <ul id={bodyId} className="flex flex-col gap-1 px-3 pb-3">
          {group.rows.map((row) => (
            <RowItem
              key={row.step.key}
              campaignId={campaignId}
              row={row}
              canSkip={canSkip}
              saving={saving}
              onSkip={onSkip}
            />
          ))}
        </ul>
      )}
    </div>
  );
}

function Marker({ state }: { state: ChecklistRow["state"] }) {
  return (
    <span
      aria-hidden
      className={cx(
        "mt-0.5 flex size-5 shrink-0 items-center justify-center rounded-full border text-[11px] font-semibold",
        state === "done" && "border-success bg-success text-success-foreground",
        state === "skipped" && "border-border bg-muted text-muted-foreground",
        state === "next" && "border-primary bg-accent-soft text-accent-soft-foreground",
        state === "pending" && "border-border",
      )}
    >
      {state === "done" ? "✓" : state === "skipped" ? "–" : ""}
    </span>
  );
}

function RowItem({
  campaignId,
  row,
  canSkip,
  saving,
  onSkip,
}: {
  campaignId: string;
  row: ChecklistRow;
  canSkip: boolean;
  saving: boolean;
  onSkip: (key: string, skip: boolean) => void;
}) {
  const { step, state } = row;
  const settled = state === "done" || state === "skipped";
  return (
    <li
      data-testid={`setup-step-${step.key}`}
      data-state={state}
      className="flex items-start gap-3 rounded-md px-1 py-2"
    >
      <Marker state={state} />
      <div className="flex min-w-0 flex-1 flex-col gap-0.5">
        <span
          className={cx(
            "text-sm font-medium",
            settled && "text-muted-foreground line-through decoration-muted-foreground/40",
          )}
        >
          {step.title}
        </span>
        {step.body && <span className="text-xs text-muted-foreground">{step.body}</span>}
      </div>
      <div className="flex shrink-0 items-center gap-2 text-xs">
        {state === "done" ? (
          <span className="font-medium text-success">Done</span>
        ) : state === "skipped" ? (
          <>
            <span className="text-muted-foreground">Not needed</span>
            {canSkip && (
              <Button
                variant="ghost"
                size="sm"
                disabled={saving}
                onClick={() => onSkip(step.key, false)}
              >
                Undo
              </Button>
            )}
          </>
        ) : !row.actionable ? (
          <span className="text-muted-foreground">Owner action required</span>
        ) : (
          <>
            {step.link && (
              <Link
                to={step.link.path(campaignId)}
                className={cx(
                  "inline-flex h-8 items-center rounded-md px-3 font-medium whitespace-nowrap",
                  state === "next"
                    ? "bg-primary text-primary-foreground hover:bg-primary-hover"
                    : "border border-border bg-card hover:bg-accent-soft hover:text-accent-soft-foreground",
                )}
              >
                {step.link.label}
              </Link>
            )}
            {canSkip && (
              <Button
                variant="ghost"
                size="sm"
                disabled={saving}
                onClick={() => onSkip(step.key, true)}
              >
                Skip
              </Button>
            )}
          </>
        )}
      </div>
    </li>
  );
}
