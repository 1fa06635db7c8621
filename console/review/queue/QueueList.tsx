import { useState } from "react";
import { Button, ErrorPanel, StatusBadge, cx, formatCount, type StatusTone } from "../../shared";
import type { OcrResult } from "../ocr";
import type { QueueState } from "./useReviewQueue";

export const QUEUE_PAGE_SIZE = 25;

// The queue's own short labels of the statuses it lists.
const QUEUE_BADGES: Record<string, { label: string; tone: StatusTone }> = {
  manual_review: { label: "Review", tone: "warning" },
  completed: { label: "Ready", tone: "accent" },
  confirmed: { label: "Confirmed", tone: "success" },
  failed: { label: "Rejected", tone: "error" },
};
const badgeOf = (status: string) =>
  QUEUE_BADGES[status] ?? { label: "Pending", tone: "pending" as const };

function areaLine(result: OcrResult): string {
  const area = [result.county_name, result.ward_name].filter(Boolean).join(" · ");
  const code = result.station_code || `#${result.station_id}`;
  return [area, code].filter(Boolean).join(" · ");
}

/** The paged list of results waiting for review; the opened one is highlighted. */
export function QueueList({
  state,
  selectedId,
  onSelect,
  onRetry,
}: {
  state: QueueState;
  selectedId: string | null;
  onSelect: (id: string) => void;
  onRetry: () => void;
}) {
  const [page, setPage] = useState(0);
  if (state.kind === "loading") {
    return (
      <div
        role="status"
        className="flex flex-col gap-1 rounded-lg border border-border p-6 text-sm"
      >
        <p className="font-medium">Loading review queue</p>
        <p className="text-muted-foreground">
          Fetching submitted Form 34A results and validation flags.
        </p>
      </div>
    );
  }
  if (state.kind === "error") return <ErrorPanel message={state.message} onRetry={onRetry} />;
  if (state.results.length === 0) {
    return (
      <div className="flex flex-col gap-1 rounded-lg border border-dashed border-border p-6 text-center text-sm">
        <p className="font-medium">Nothing to review</p>
        <p className="text-muted-foreground">
          All Form 34A photos are either confirmed or still processing.
        </p>
      </div>
    );
  }

  const pageCount = Math.ceil(state.results.length / QUEUE_PAGE_SIZE);
  const shownPage = Math.min(page, pageCount - 1);
  const rows = state.results.slice(shownPage * QUEUE_PAGE_SIZE, (shownPage + 1) * QUEUE_PAGE_SIZE);
  return (
    <div className="flex flex-col gap-2">
      <ul aria-label="Review queue" className="flex flex-col gap-1">
        {rows.map((result) => {
          const badge = badgeOf(result.status);
          const selected = result.id === selectedId;
          return (
            <li key={result.id}>
              <button
                type="button"
                aria-current={selected ? "true" : undefined}
                onClick={() => onSelect(result.id)}
                className={cx(
                  "flex w-full cursor-pointer flex-col gap-1 rounded-md border px-3 py-2 text-left text-sm transition-colors",
                  selected
                    ? "border-accent/50 bg-accent-soft"
                    : "border-border bg-card hover:bg-muted/60",
                )}
              >
                <span className="flex items-center justify-between gap-2">
                  <span className="truncate font-medium">
                    <bdi>{result.station_name || `Station #${result.station_id}`}</bdi>
                  </span>
                  <StatusBadge tone={badge.tone}>{badge.label}</StatusBadge>
                </span>
                <span className="flex items-center justify-between gap-2 text-xs text-muted-foreground">
                  <span className="truncate">
                    <bdi>{areaLine(result)}</bdi>
                    {result.agent_name && <> · {result.agent_name}</>}
                    {result.validation_passed !== true && " · flagged"}
                  </span>
                  <span className="font-mono tabular-nums">{result.confidence.toFixed(2)}</span>
                </span>
              </button>
            </li>
          );
        })}
      </ul>
      <div className="flex items-center justify-between text-xs text-muted-foreground">
        <span>
          {formatCount(state.results.length)} of {formatCount(state.total)} loaded
        </span>
        {pageCount > 1 && (
          <span className="flex items-center gap-2">
            Page {shownPage + 1} of {pageCount}
            <Button
              variant="outline"
              size="sm"
              disabled={shownPage === 0}
              onClick={() => setPage(shownPage - 1)}
            >
              Previous
            </Button>
            <Button
              variant="outline"
              size="sm"
              disabled={shownPage >= pageCount - 1}
              onClick={() => setPage(shownPage + 1)}
            >
              Next
            </Button>
          </span>
        )}
      </div>
    </div>
  );
}
