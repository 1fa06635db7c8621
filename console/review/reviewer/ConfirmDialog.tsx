import * as Dialog from "@radix-ui/react-dialog";
import { useRef, useState, type RefObject } from "react";
import { Button, cx, formatCount } from "../../shared";
import { DialogCloseButton, DialogError, InboxDialog } from "../inbox";
import type { FormFigures } from "../ocr";
import type { ChangeEntry } from "./changes";
import type { ValidationResult } from "./validation";

const oneDecimal = new Intl.NumberFormat("en-KE", {
  minimumFractionDigits: 1,
  maximumFractionDigits: 1,
});

export function formatTurnout(turnout: number): string {
  return `${oneDecimal.format(turnout)}%`;
}

/** The last look before the figures are confirmed: changes, open issues, totals and the tick. */
export function ConfirmDialog({
  form,
  changes,
  validation,
  reviewerName,
  sending,
  error,
  onConfirm,
  onClose,
  returnFocusTo,
}: {
  form: FormFigures;
  changes: readonly ChangeEntry[];
  validation: ValidationResult;
  reviewerName: string;
  sending: boolean;
  error: string | null;
  onConfirm: () => void;
  onClose: () => void;
  /** Takes the focus back when the dialog closes (the control that opened it). */
  returnFocusTo?: RefObject<HTMLElement | null>;
}) {
  const [ticked, setTicked] = useState(false);
  const tick = useRef<HTMLInputElement>(null);
  const warnings = validation.issues.filter((issue) => issue.severity === "warning");
  const errors = validation.issues.filter((issue) => issue.severity === "error");
  const station = form.station_name.trim() || form.station_code.trim() || "-";
  const totals: [string, string][] = [
    ["Station", station],
    ["Candidates", formatCount(form.candidate_votes.length)],
    ["Candidate sum", formatCount(validation.candidateSum)],
    ["Valid + Rejected + Disputed", formatCount(validation.expectedTotal)],
  ];
  if (validation.turnout !== undefined) totals.push(["Turnout", formatTurnout(validation.turnout)]);

  return (
    <InboxDialog busy={sending} onClose={onClose}>
      <Dialog.Content
        data-testid="review-confirm-dialog"
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          tick.current?.focus();
        }}
        onCloseAutoFocus={(event) => {
          event.preventDefault();
          returnFocusTo?.current?.focus();
        }}
        onEscapeKeyDown={(event) => sending && event.preventDefault()}
        onPointerDownOutside={(event) => sending && event.preventDefault()}
        className="fixed top-1/2 left-1/2 z-50 flex max-h-[90vh] w-full max-w-lg -translate-x-1/2 -translate-y-1/2 flex-col gap-4 overflow-y-auto rounded-lg border border-border bg-background p-6 text-foreground shadow-xl"
      >
        <div className="flex items-start justify-between gap-3">
          <div className="flex flex-col gap-1">
            <p className="text-xs font-medium tracking-wide text-muted-foreground uppercase">
              Confirm &amp; submit
            </p>
            <Dialog.Title className="text-lg font-semibold">Final confirmation</Dialog.Title>
            <Dialog.Description className="text-sm text-muted-foreground">
              Form 34A submissions are immutable. Review carefully before confirming.
            </Dialog.Description>
          </div>
          {!sending && <DialogCloseButton />}
        </div>

        <section className="flex flex-col gap-1.5">
          <h3 className="text-sm font-semibold">Changes from AI extraction ({changes.length})</h3>
          {changes.length === 0 ? (
            <p className="text-sm text-muted-foreground">
              No changes. Submitting AI extraction as-is.
            </p>
          ) : (
            <ul data-testid="review-change-list" className="flex flex-col gap-1 text-sm">
              {changes.map((change) => (
                <li key={change.field} className="flex justify-between gap-3">
                  <bdi>{change.label}</bdi>
                  <span className="font-mono text-xs tabular-nums">
                    <s className="text-muted-foreground">{change.before}</s> → {change.after}
                  </span>
                </li>
              ))}
            </ul>
          )}
        </section>

        {warnings.length > 0 && (
          <section className="flex flex-col gap-1 text-sm text-warning">
            <h3 className="font-semibold">Remaining warnings</h3>
            <ul className="list-disc pl-5">
              {warnings.map((issue, index) => (
                <li key={index}>{issue.message}</li>
              ))}
            </ul>
          </section>
        )}
        {errors.length > 0 && (
          <section className="flex flex-col gap-1 text-sm text-destructive">
            <h3 className="font-semibold">Fix before submitting</h3>
            <ul className="list-disc pl-5">
              {errors.map((issue, index) => (
                <li key={index}>{issue.message}</li>
              ))}
            </ul>
          </section>
        )}

        <dl className="grid grid-cols-2 gap-x-4 gap-y-1 rounded-md bg-muted/50 p-3 text-sm">
          {totals.map(([label, value]) => (
            <div key={label} className="contents">
              <dt className="text-muted-foreground">{label}</dt>
              <dd className="text-right font-mono tabular-nums">
                <bdi>{value}</bdi>
              </dd>
            </div>
          ))}
        </dl>

        <label className="flex flex-col gap-1 text-sm">
          <span className="text-muted-foreground">Reviewer</span>
          <input
            readOnly
            value={reviewerName}
            className="h-9 rounded-md border border-border bg-muted px-2 text-sm"
          />
        </label>

        <label className="flex items-start gap-2 text-sm">
          <input
            ref={tick}
            type="checkbox"
            checked={ticked}
            onChange={(event) => setTicked(event.target.checked)}
            className="mt-0.5"
          />
          I confirm the numbers match the physical Form 34A. I understand this submission is
          immutable and will be hashed for audit.
        </label>

        <DialogError error={error} />

        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={onClose} disabled={sending}>
            Keep editing
          </Button>
          <Button
            onClick={onConfirm}
            disabled={!ticked || sending}
            className={cx(
              validation.errors > 0 &&
                "bg-destructive text-destructive-foreground hover:bg-destructive/90",
            )}
          >
            {sending ? "Submitting…" : validation.errors > 0 ? "Submit anyway" : "Confirm & submit"}
          </Button>
        </div>
      </Dialog.Content>
    </InboxDialog>
  );
}
