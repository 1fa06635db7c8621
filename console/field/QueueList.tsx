// The outbox's records of one campaign, newest first, with their status,
// attempts and last error; synced records can be dismissed, and refused or
// failed ones removed after a confirmation.
import { useState } from "react";
import type { QueuedSubmission } from "../platform";
import { outbox as defaultOutbox, type SubmissionOutbox } from "./outbox";
import { queueAge, queueSubtitle, queueTitle, STATUS_LABELS, type QueueTone } from "./queueText";
import { useNow } from "../shared";
import { useOutboxQueue, type OutboxWiring } from "./useOutboxQueue";

const TONE_COLOURS: Record<QueueTone, string> = {
  success: "var(--primary)",
  primary: "var(--primary)",
  error: "var(--destructive)",
  muted: "var(--muted-foreground)",
};

export interface QueueListProps {
  campaignId: string;
  limit?: number;
  emptyText?: string;
  wiring?: OutboxWiring;
}

export function QueueList({
  campaignId,
  limit,
  emptyText = "No queued submissions.",
  wiring = {},
}: QueueListProps) {
  const outbox = wiring.outbox ?? defaultOutbox;
  const { items, loaded, account } = useOutboxQueue(campaignId, wiring);
  const now = useNow(30000);

  if (!loaded) {
    return (
      <p data-testid="offline-queue-loading" className="text-sm text-muted-foreground">
        Loading queued submissions…
      </p>
    );
  }
  const newestFirst = [...items].reverse();
  const shown = limit === undefined ? newestFirst : newestFirst.slice(0, limit);
  if (shown.length === 0) {
    return (
      <p data-testid="offline-queue-empty" className="text-sm text-muted-foreground">
        {emptyText}
      </p>
    );
  }
  return (
    <ul
      data-testid="offline-queue-list"
      className="divide-y divide-border rounded-lg border border-border bg-card"
    >
      {shown.map((item) => (
        <li
          key={item.client_id}
          data-testid={`offline-queue-item-${item.client_id}`}
          data-status={item.status}
          className="flex items-center gap-3 px-4 py-2.5"
        >
          <span
            aria-hidden
            className="size-2 shrink-0 rounded-full"
            style={{ background: TONE_COLOURS[STATUS_LABELS[item.status].tone] }}
          />
          <div className="min-w-0 flex-1">
            <p className="truncate text-sm font-medium text-foreground">{queueTitle(item)}</p>
            <p className="truncate text-xs text-muted-foreground">{queueSubtitle(item, account)}</p>
          </div>
          {item.status === "rejected" || item.status === "failed" ? (
            <RemoveAction item={item} outbox={outbox} />
          ) : item.status === "synced" ? (
            <button
              type="button"
              data-testid={`offline-queue-dismiss-${item.client_id}`}
              className="cursor-pointer text-xs font-medium text-primary hover:underline"
              onClick={() =>
                void outbox.removeQueuedSubmission(item.client_id).catch(() => undefined)
              }
            >
              Dismiss
            </button>
          ) : (
            <span className="shrink-0 font-mono text-xs text-muted-foreground">
              {queueAge(item.payload.queued_at, now)}
            </span>
          )}
        </li>
      ))}
    </ul>
  );
}

const linkButton = "cursor-pointer text-xs font-medium hover:underline";

/** "Remove" for a form that was refused or keeps failing; asks first, because the form is then gone. */
function RemoveAction({ item, outbox }: { item: QueuedSubmission; outbox: SubmissionOutbox }) {
  const [asking, setAsking] = useState(false);
  const id = item.client_id;
  if (!asking) {
    return (
      <button
        type="button"
        data-testid={`offline-queue-remove-${id}`}
        className={`${linkButton} shrink-0 text-destructive`}
        onClick={() => setAsking(true)}
      >
        Remove
      </button>
    );
  }
  return (
    <span role="group" aria-label="Remove this form?" className="flex shrink-0 items-center gap-2">
      <span className="text-xs text-foreground">Remove from this device? It will not be sent.</span>
      <button
        type="button"
        data-testid={`offline-queue-remove-confirm-${id}`}
        className={`${linkButton} text-destructive`}
        onClick={() => void outbox.removeQueuedSubmission(id).catch(() => setAsking(false))}
      >
        Remove
      </button>
      <button
        type="button"
        data-testid={`offline-queue-remove-cancel-${id}`}
        className={`${linkButton} text-muted-foreground`}
        onClick={() => setAsking(false)}
      >
        Keep
      </button>
    </span>
  );
}
