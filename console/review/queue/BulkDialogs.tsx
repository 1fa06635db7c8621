import * as Dialog from "@radix-ui/react-dialog";
import { useState, type ReactNode } from "react";
import { Button } from "../../shared";

const FALLBACK_FAILURE = "Something went wrong. Please try again.";
const plural = (n: number) => (n === 1 ? "" : "s");

function errorText(failure: unknown): string {
  return failure instanceof Error && failure.message ? failure.message : FALLBACK_FAILURE;
}

function BulkDialog({
  title,
  children,
  running,
  onClose,
  testId,
}: {
  title: string;
  children: ReactNode;
  running: boolean;
  onClose: () => void;
  testId: string;
}) {
  return (
    <Dialog.Root
      open
      onOpenChange={(open) => {
        if (!open && !running) onClose();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/40" />
        <Dialog.Content
          data-testid={testId}
          className="fixed top-1/2 left-1/2 z-50 flex w-[min(480px,calc(100vw-2rem))] -translate-x-1/2 -translate-y-1/2 flex-col gap-3 rounded-lg border border-border bg-card p-5 text-card-foreground shadow-lg"
        >
          <Dialog.Title className="text-base font-semibold">{title}</Dialog.Title>
          {children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

/** Asks before confirming the selected results into the count. */
export function BulkConfirmDialog({
  count,
  onConfirm,
  onClose,
}: {
  count: number;
  onConfirm: () => Promise<void>;
  onClose: () => void;
}) {
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = async () => {
    setRunning(true);
    setError(null);
    try {
      await onConfirm();
      onClose();
    } catch (failure) {
      setError(errorText(failure));
      setRunning(false);
    }
  };
  return (
    <BulkDialog
      title={`Confirm ${count} result${plural(count)}?`}
      running={running}
      onClose={onClose}
      testId="bulk-confirm-dialog"
    >
      <Dialog.Description className="text-sm text-muted-foreground">
        This confirms {count} Form 34A result{plural(count)} into the count. Only rows still
        awaiting review are affected; anything already actioned is skipped. This is recorded to the
        audit log.
      </Dialog.Description>
      {error && (
        <p role="alert" className="text-sm text-destructive">
          {error}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <Button variant="outline" size="sm" disabled={running} onClick={onClose}>
          Cancel
        </Button>
        <Button size="sm" disabled={running} onClick={() => void run()}>
          {running ? "Working..." : "Confirm results"}
        </Button>
      </div>
    </BulkDialog>
  );
}

/** Asks for the reason before declining the selected results. */
export function BulkDeclineDialog({
  count,
  onDecline,
  onClose,
}: {
  count: number;
  onDecline: (reason: string) => Promise<void>;
  onClose: () => void;
}) {
  const [reason, setReason] = useState("");
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = async () => {
    const trimmed = reason.trim();
    if (!trimmed) {
      setError("A reason is required to decline results.");
      return;
    }
    setRunning(true);
    setError(null);
    try {
      await onDecline(trimmed);
      onClose();
    } catch (failure) {
      setError(errorText(failure));
      setRunning(false);
    }
  };
  return (
    <BulkDialog
      title={`Decline ${count} result${plural(count)}?`}
      running={running}
      onClose={onClose}
      testId="bulk-decline-dialog"
    >
      <Dialog.Description className="text-sm text-muted-foreground">
        This declines {count} Form 34A result{plural(count)}. Only rows still awaiting review are
        affected; anything already actioned is skipped. The reason is saved to the audit log.
      </Dialog.Description>
      <label className="flex flex-col gap-1 text-sm">
        <span className="font-medium">Reason (required)</span>
        <textarea
          rows={3}
          value={reason}
          onChange={(event) => setReason(event.target.value)}
          placeholder="Why are these being declined? (e.g. unreadable photos)"
          className="rounded-md border border-input bg-background px-2 py-1.5 text-sm"
        />
      </label>
      {error && (
        <p role="alert" className="text-sm text-destructive">
          {error}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <Button variant="outline" size="sm" disabled={running} onClick={onClose}>
          Cancel
        </Button>
        <Button
          size="sm"
          className="bg-destructive text-destructive-foreground hover:bg-destructive/90"
          disabled={running || reason.trim() === ""}
          onClick={() => void run()}
        >
          {running ? "Working..." : "Decline results"}
        </Button>
      </div>
    </BulkDialog>
  );
}
