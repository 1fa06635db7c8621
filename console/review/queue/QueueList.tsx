import { useVirtualizer } from "@tanstack/react-virtual";
import { memo, useCallback, useEffect, useRef, useState } from "react";
import {
  Button,
  ErrorPanel,
  StatusBadge,
  cx,
  formatCount,
  observeScrollerRect,
  toastSuccess,
} from "../../shared";
import type { OcrResult } from "../ocr";
import { BulkDialog } from "./BulkDialogs";
import { queueBadge, rowDetail, stationLabel } from "./queueRows";
import { bulkNotice, bulkReview, BULK_LIMIT, type BulkAction } from "./reviewApi";
import type { QueueListModel } from "./useQueueList";

export const ROW_ESTIMATE = 68;
export const OVERSCAN = 10;

/** The list's height: the window less 300 pixels, at least 320. */
function useListHeight(): number {
  const [height, setHeight] = useState(() => Math.max(320, window.innerHeight - 300));
  useEffect(() => {
    const onResize = () => setHeight(Math.max(320, window.innerHeight - 300));
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return height;
}

/** Whether Enter belongs to the focused control (a button or link presses itself). */
function pressesControl(target: EventTarget | null): boolean {
  return (
    target instanceof Element && target.closest("button, a[href], summary, [role=button]") !== null
  );
}

/** Whether a key press belongs to a field the user is typing in. */
function typingIn(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || target.isContentEditable;
}

/** One row; drawn again only when its own state changes, so j/k redraws two rows. */
const QueueRow = memo(function QueueRow({
  result,
  index,
  start,
  opened,
  atCursor,
  bulk,
  checked,
  onToggle,
  onActivate,
  measure,
}: {
  result: OcrResult;
  index: number;
  start: number;
  opened: boolean;
  atCursor: boolean;
  bulk: boolean;
  checked: boolean;
  onToggle: (id: string) => void;
  onActivate: (index: number, id: string) => void;
  measure: (element: Element | null) => void;
}) {
  const badge = queueBadge(result.status);
  const name = stationLabel(result);
  return (
    <li
      ref={measure}
      data-index={index}
      data-testid="queue-row"
      data-cursor={atCursor || undefined}
      className={cx(
        "absolute top-0 left-0 flex w-full items-start gap-2 border-b border-border px-2 py-2",
        opened ? "bg-accent-soft" : atCursor && "bg-muted",
      )}
      style={{ transform: `translateY(${start}px)` }}
    >
      {bulk && (
        <input
          type="checkbox"
          aria-label={`Select ${name}`}
          checked={checked}
          onChange={() => onToggle(result.id)}
          className="mt-1.5 size-4 shrink-0 cursor-pointer"
        />
      )}
      <button
        type="button"
        aria-current={opened ? "true" : undefined}
        onClick={() => onActivate(index, result.id)}
        className="flex min-w-0 flex-1 cursor-pointer flex-col gap-1 text-left text-sm"
      >
        <span className="flex items-center gap-2">
          <StatusBadge tone={badge.tone}>{badge.label}</StatusBadge>
          <span className="truncate font-medium">
            <bdi>{name}</bdi>
          </span>
        </span>
        <span className="truncate text-xs text-muted-foreground">
          <bdi>{rowDetail(result)}</bdi>
        </span>
      </button>
    </li>
  );
});

export interface QueueListProps {
  campaignId: string;
  model: QueueListModel;
  /** The bulk tab: checkboxes, "Select all loaded" and the selection bar. */
  bulk: boolean;
  openedId: string | null;
  onOpen: (id: string) => void;
}

/** One queue tab's list: search, the virtualised rows, the keyboard and bulk decisions. */
export function QueueList({ campaignId, model, bulk, openedId, onOpen }: QueueListProps) {
  // The rows, the cursor and paging drive the hooks below; the rest is read from the model.
  const { results, loadState, selection, cursor, setCursor, loadMore, reload } = model;
  const scroller = useRef<HTMLDivElement>(null);
  const height = useListHeight();
  const [dialog, setDialog] = useState<BulkAction | null>(null);
  const virtualizer = useVirtualizer({
    count: results.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_ESTIMATE,
    overscan: OVERSCAN,
    getItemKey: (index) => results[index].id,
    observeElementRect: observeScrollerRect,
    // A row not laid out yet (or a layout-less page) keeps the estimate.
    measureElement: (element) => element.getBoundingClientRect().height || ROW_ESTIMATE,
  });
  const items = virtualizer.getVirtualItems();
  const more = results.length < model.total;

  // A fresh first page starts at the top.
  useEffect(() => {
    if (loadState === "ready") scroller.current?.scrollTo?.({ top: 0 });
  }, [loadState, model.loadCount]);

  // The last drawn row is the last loaded one: fetch the next page.
  const lastDrawn = items.length > 0 ? items[items.length - 1].index : -1;
  useEffect(() => {
    if (loadState === "ready" && more && lastDrawn === results.length - 1) void loadMore();
  }, [loadState, more, lastDrawn, results.length, loadMore]);

  // j/k, the arrows and Enter anywhere on the page while the list is shown.
  const keys = useRef({ results, cursor, more, onOpen, loadMore, setCursor, virtualizer });
  keys.current = { results, cursor, more, onOpen, loadMore, setCursor, virtualizer };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.metaKey || event.ctrlKey || event.altKey) return;
      if (typingIn(event.target)) return;
      // An open dialog keeps its keys.
      if (event.target instanceof Element && event.target.closest("[role=dialog]")) return;
      const now = keys.current;
      if (now.results.length === 0) return;
      const last = now.results.length - 1;
      let next: number | null = null;
      if (event.key === "j" || event.key === "ArrowDown") {
        event.preventDefault();
        next = Math.min(now.cursor + 1, last);
        if (next === last && now.more) void now.loadMore();
      } else if (event.key === "k" || event.key === "ArrowUp") {
        event.preventDefault();
        next = Math.max(now.cursor - 1, 0);
      } else if (event.key === "Enter" && !pressesControl(event.target)) {
        const result = now.results[now.cursor];
        if (result) now.onOpen(result.id);
        return;
      }
      if (next === null) return;
      now.setCursor(next);
      now.virtualizer.scrollToIndex(next, { align: "auto" });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const activate = useCallback(
    (index: number, id: string) => {
      setCursor(index);
      onOpen(id);
    },
    [setCursor, onOpen],
  );

  const decide = async (action: BulkAction, reason?: string) => {
    const ids = [...selection].slice(0, BULK_LIMIT);
    const answer = await bulkReview(campaignId, ids, action, reason);
    toastSuccess(bulkNotice(action, answer));
    model.clearSelection();
    void reload();
  };

  const allSelected = results.length > 0 && results.every((result) => selection.has(result.id));

  let body;
  if (loadState === "loading") {
    body = (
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
  } else if (loadState === "error") {
    body = <ErrorPanel message={model.error ?? "Failed to load"} onRetry={() => void reload()} />;
  } else if (results.length === 0) {
    const searching = model.debouncedSearch.trim() !== "";
    body = (
      <div className="flex flex-col gap-1 rounded-lg border border-dashed border-border p-6 text-center text-sm">
        <p className="font-medium">
          {searching
            ? "No matches"
            : bulk
              ? "Nothing to review"
              : "No items match this filter yet."}
        </p>
        {searching ? (
          <p className="text-muted-foreground">No station name or code matches this search.</p>
        ) : (
          bulk && (
            <p className="text-muted-foreground">
              All Form 34A photos are either confirmed or still processing.
            </p>
          )
        )}
      </div>
    );
  } else {
    body = (
      <div
        ref={scroller}
        role="region"
        aria-label="Review queue"
        data-testid="review-queue"
        // A scrolling region: focusable so the keyboard can scroll it.
        tabIndex={0}
        style={{ height }}
        className="overflow-auto rounded-lg border border-border bg-card outline-none focus-visible:ring-2 focus-visible:ring-ring"
      >
        <ul
          aria-label="Review queue results"
          className="relative w-full"
          style={{ height: virtualizer.getTotalSize() }}
        >
          {items.map((item) => {
            const result = results[item.index];
            return (
              <QueueRow
                key={item.key}
                result={result}
                index={item.index}
                start={item.start}
                opened={result.id === openedId}
                atCursor={item.index === cursor}
                bulk={bulk}
                checked={selection.has(result.id)}
                onToggle={model.toggle}
                onActivate={activate}
                measure={virtualizer.measureElement}
              />
            );
          })}
        </ul>
      </div>
    );
  }

  const ready = loadState === "ready" && results.length > 0;
  return (
    <div className="flex min-w-0 flex-col gap-2">
      <input
        type="search"
        value={model.search}
        onChange={(event) => model.setSearch(event.target.value)}
        placeholder="Search station name or code"
        aria-label="Search the review queue by station name or official code"
        className="h-9 rounded-md border border-input bg-background px-3 text-sm"
      />
      {bulk && ready && (
        <div className="flex items-center justify-between gap-2 text-xs text-muted-foreground">
          <label className="flex cursor-pointer items-center gap-2">
            <input
              type="checkbox"
              aria-label="Select all loaded results"
              checked={allSelected}
              onChange={model.toggleAll}
              className="size-4"
            />
            Select all loaded
          </label>
          <span>
            {formatCount(results.length)} of {formatCount(model.total)} loaded
          </span>
        </div>
      )}
      {body}
      {!bulk && ready && (
        <p className="text-xs text-muted-foreground">
          {formatCount(results.length)} of {formatCount(model.total)} loaded
          {model.loadingMore && " · loading more…"}
        </p>
      )}
      {bulk && selection.size > 0 && (
        <div
          data-testid="bulk-bar"
          className="sticky bottom-0 z-10 flex flex-wrap items-center justify-between gap-2 rounded-lg border border-border bg-card p-2 shadow-md"
        >
          <span className="text-sm font-medium">{formatCount(selection.size)} selected</span>
          <span className="flex gap-2">
            <Button variant="ghost" size="sm" onClick={model.clearSelection}>
              Clear
            </Button>
            <Button variant="outline" size="sm" onClick={() => setDialog("reject")}>
              Decline selected
            </Button>
            <Button size="sm" onClick={() => setDialog("confirm")}>
              Confirm selected
            </Button>
          </span>
        </div>
      )}
      {dialog && (
        <BulkDialog
          key={dialog}
          action={dialog}
          count={Math.min(selection.size, BULK_LIMIT)}
          onRun={(reason) => decide(dialog, reason)}
          onClose={() => setDialog(null)}
        />
      )}
    </div>
  );
}
