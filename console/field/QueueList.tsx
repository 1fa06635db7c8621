// The outbox's records of one campaign, newest first, with their status,
// attempts and last error; synced records can be dismissed.
import { outbox as defaultOutbox } from "./outbox";
import { queueAge, queueSubtitle, queueTitle, STATUS_LABELS, type QueueTone } from "./queueText";
import { useNow } from "../shared";
import { useOutboxQueue, type OutboxWiring } from "./useOutboxQueue";

const TONE_COLOURS: Record<QueueTone, string> = {
  success: "var(--color-primary)",
  primary: "var(--color-primary)",
  error: "var(--color-destructive)",
  muted: "var(--color-muted-foreground)",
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
  const { items, loaded } = useOutboxQueue(campaignId, wiring);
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
            <p className="truncate text-xs text-muted-foreground">{queueSubtitle(item)}</p>
          </div>
          {item.status === "synced" ? (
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
