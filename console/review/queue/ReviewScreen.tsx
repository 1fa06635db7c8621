import { RefreshCw } from "lucide-react";
import { useEffect, useRef } from "react";
import { useSearchParams } from "react-router";
import { Button, EmptyPanel, PageHeader, cx } from "../../shared";
import { ReviewerPane } from "../reviewer";
import { QueueList } from "./QueueList";
import { useReviewQueue } from "./useReviewQueue";

export const RESULT_PARAM = "result";

/**
 * The results waiting for review beside the reviewer pane. The opened result
 * is kept in the address (?result=); after each load, when nothing is open or
 * the open result has left the queue, the first one opens.
 */
export function ReviewScreen({
  campaignId,
  campaignName,
  canReview,
}: {
  campaignId: string;
  campaignName?: string;
  canReview: boolean;
}) {
  const queue = useReviewQueue(campaignId);
  const [params, setParams] = useSearchParams();
  const selectedId = params.get(RESULT_PARAM);

  const select = (id: string | null) =>
    setParams(
      (current) => {
        const next = new URLSearchParams(current);
        if (id) next.set(RESULT_PARAM, id);
        else next.delete(RESULT_PARAM);
        return next;
      },
      { replace: true },
    );
  const selectRef = useRef(select);
  selectRef.current = select;

  // Once per finished load: open the first result when none of the list is open.
  const { state, loadCount } = queue;
  const handledLoad = useRef(0);
  useEffect(() => {
    if (state.kind !== "ready" || handledLoad.current === loadCount) return;
    handledLoad.current = loadCount;
    const first = state.results[0];
    if (first && !state.results.some((result) => result.id === selectedId)) {
      selectRef.current(first.id);
    }
  }, [state, loadCount, selectedId]);

  const title = campaignName ? `${campaignName} - review` : "Results Review";

  return (
    <div className="flex flex-col gap-4 px-4 pt-5 pb-6 lg:px-6">
      <PageHeader
        title={title}
        description="Form 34A results waiting for a reviewer, newest first."
        actions={
          <Button
            variant="outline"
            size="sm"
            onClick={() => void queue.reload()}
            disabled={state.kind === "loading"}
          >
            <RefreshCw
              className={cx("size-3.5", state.kind === "loading" && "animate-spin")}
              aria-hidden
            />
            Refresh
          </Button>
        }
      />
      {!canReview ? (
        <EmptyPanel>You do not have access to review results on this campaign.</EmptyPanel>
      ) : (
        <div className="grid gap-4 lg:grid-cols-[280px_minmax(0,1fr)] 2xl:grid-cols-[340px_minmax(0,1fr)]">
          <QueueList
            state={state}
            selectedId={selectedId}
            onSelect={select}
            onRetry={() => void queue.reload()}
          />
          <div className="min-w-0">
            {selectedId ? (
              <ReviewerPane
                key={selectedId}
                campaignId={campaignId}
                ocrId={selectedId}
                onDecided={() => void queue.reload()}
              />
            ) : (
              <EmptyPanel>Select a submission from the queue to review.</EmptyPanel>
            )}
          </div>
        </div>
      )}
    </div>
  );
}
