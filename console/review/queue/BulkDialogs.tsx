import * as Dialog from "@radix-ui/react-dialog";
import { useState, type ReactNode } from "react";
import { Button } from "../../shared";
import { DialogError, InboxDialog, NotesField, failureText } from "../inbox";
import type { BulkAction } from "./reviewApi";

const FALLBACK_FAILURE = "Something went wrong. Please try again.";
const plural = (n: number) => (n === 1 ? "" : "s");

/** What differs between asking to confirm and asking to decline. */
const ACTIONS: Record<
  BulkAction,
  {
    verb: string;
    testId: string;
    description: (count: number) => ReactNode;
    /** Declining asks for a reason; confirming does not. */
    reason: boolean;
    button: string;
    buttonClass?: string;
  }
> = {
  confirm: {
    verb: "Confirm",
    testId: "bulk-confirm-dialog",
    description: (count) => (
      <>
        This confirms {count} Form 34A result{plural(count)} into the count. Only rows still
        awaiting review are affected; anything already actioned is skipped. This is recorded to the
        audit log.
      </>
    ),
    reason: false,
    button: "Confirm results",
  },
  reject: {
    verb: "Decline",
    testId: "bulk-decline-dialog",
    description: (count) => (
      <>
        This declines {count} Form 34A result{plural(count)}. Only rows still awaiting review are
        affected; anything already actioned is skipped. The reason is saved to the audit log.
      </>
    ),
    reason: true,
    button: "Decline results",
    buttonClass: "bg-destructive text-destructive-foreground hover:bg-destructive/90",
  },
};

/**
 * Asks before confirming the selected results into the count, or for the
 * reason before declining them; stays open with the failure when it fails.
 */
export function BulkDialog({
  action,
  count,
  onRun,
  onClose,
}: {
  action: BulkAction;
  count: number;
  /** Runs the decision; the reason is the trimmed one when declining. */
  onRun: (reason?: string) => Promise<void>;
  onClose: () => void;
}) {
  const kind = ACTIONS[action];
  const [reason, setReason] = useState("");
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = async () => {
    const trimmed = reason.trim();
    if (kind.reason && !trimmed) {
      setError("A reason is required to decline results.");
      return;
    }
    setRunning(true);
    setError(null);
    try {
      await (kind.reason ? onRun(trimmed) : onRun());
      onClose();
    } catch (failure) {
      setError(failureText(failure, FALLBACK_FAILURE));
      setRunning(false);
    }
  };
  return (
    <InboxDialog busy={running} onClose={onClose}>
      <Dialog.Content
        data-testid={kind.testId}
        className="fixed top-1/2 left-1/2 z-50 flex w-[min(480px,calc(100vw-2rem))] -translate-x-1/2 -translate-y-1/2 flex-col gap-3 rounded-lg border border-border bg-card p-5 text-card-foreground shadow-lg"
      >
        <Dialog.Title className="text-base font-semibold">
          {`${kind.verb} ${count} result${plural(count)}?`}
        </Dialog.Title>
        <Dialog.Description className="text-sm text-muted-foreground">
          {kind.description(count)}
        </Dialog.Description>
        {kind.reason && (
          <NotesField
            label="Reason (required)"
            value={reason}
            onChange={setReason}
            placeholder="Why are these being declined? (e.g. unreadable photos)"
          />
        )}
        <DialogError error={error} />
        <div className="flex justify-end gap-2">
          <Button variant="outline" size="sm" disabled={running} onClick={onClose}>
            Cancel
          </Button>
          <Button
            size="sm"
            className={kind.buttonClass}
            disabled={running || (kind.reason && reason.trim() === "")}
            onClick={() => void run()}
          >
            {running ? "Working..." : kind.button}
          </Button>
        </div>
      </Dialog.Content>
    </InboxDialog>
  );
}
