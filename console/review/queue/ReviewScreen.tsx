import * as Tabs from "@radix-ui/react-tabs";
import { RefreshCw } from "lucide-react";
import { memo, useCallback, useEffect, useRef, useState } from "react";
import { useSearchParams } from "react-router";
import { apiFetch } from "../../api";
import {
  Button,
  EmptyPanel,
  ExportMenu,
  HelpLink,
  PageHeader,
  formatCount,
  type ExportEntry,
} from "../../shared";
import { AnomaliesView, getAnomalySummary } from "../anomalies";
import { ConflictsView, getConflictStats } from "../conflicts";
import { ReviewerPane } from "../reviewer";
import {
  BULK_TAB,
  TAB_PARAM,
  defaultTab,
  parseTab,
  tabInfo,
  visibleTabs,
  type InboxTab,
} from "./inboxTabs";
import { QueueList } from "./QueueList";
import { recomputeMessage, recomputeTallies, reviewExportPath } from "./reviewApi";
import { useQueueList } from "./useQueueList";

export const RESULT_PARAM = "result";

const TAB_CLASS =
  "inline-flex cursor-pointer items-center gap-1.5 rounded-sm px-3 py-1 text-sm text-muted-foreground transition-colors hover:text-foreground data-[state=active]:bg-tab-pill data-[state=active]:text-foreground data-[state=active]:shadow-sm";

export interface ReviewScreenProps {
  campaignId: string;
  campaignName?: string;
  has: (capability: string) => boolean;
  /** The membership's capabilities have loaded. */
  capabilitiesLoaded: boolean;
}

/** The opened result; kept apart so that moving the cursor does not draw it again. */
const DetailPane = memo(function DetailPane({
  campaignId,
  openedId,
  onDecided,
}: {
  campaignId: string;
  openedId: string | null;
  onDecided: () => void;
}) {
  return openedId ? (
    <ReviewerPane key={openedId} campaignId={campaignId} ocrId={openedId} onDecided={onDecided} />
  ) : (
    <EmptyPanel>Select a submission from the queue to review.</EmptyPanel>
  );
});

/** One queue tab: the list beside the reviewer pane; opens the first result once per load. */
function QueuePane({
  campaignId,
  tab,
  refreshCount,
  openedId,
  onOpen,
  onDecided,
  onTotal,
}: {
  campaignId: string;
  tab: InboxTab;
  refreshCount: number;
  openedId: string | null;
  onOpen: (id: string) => void;
  onDecided: () => void;
  onTotal: (total: number) => void;
}) {
  const info = tabInfo(tab);
  const model = useQueueList({
    campaignId,
    status: info.queueStatus,
    refreshCount,
    onTotal: tab === "needs_review" ? onTotal : undefined,
  });
  const { loadState, results, loadCount } = model;
  const opened = useRef(0);
  const onOpenRef = useRef(onOpen);
  onOpenRef.current = onOpen;
  useEffect(() => {
    if (loadState !== "ready" || opened.current === loadCount || results.length === 0) return;
    opened.current = loadCount;
    if (!openedId || !results.some((result) => result.id === openedId)) {
      onOpenRef.current(results[0].id);
    }
  }, [loadState, loadCount, results, openedId]);

  return (
    <div className="grid gap-4 lg:grid-cols-[360px_minmax(0,1fr)]">
      <QueueList
        campaignId={campaignId}
        model={model}
        bulk={tab === BULK_TAB}
        openedId={openedId}
        onOpen={onOpen}
      />
      <div className="min-w-0">
        <DetailPane campaignId={campaignId} openedId={openedId} onDecided={onDecided} />
      </div>
    </div>
  );
}

/**
 * The single inbox for result quality: the OCR result queue by status, the
 * anomaly alerts and the conflicts, each on a tab kept in the address (?tab=).
 */
export function ReviewScreen({
  campaignId,
  campaignName,
  has,
  capabilitiesLoaded,
}: ReviewScreenProps) {
  const [params, setParams] = useSearchParams();
  const requested = parseTab(params.get(TAB_PARAM));
  const tab: InboxTab = requested ?? "needs_review";
  const openedId = params.get(RESULT_PARAM);
  const [refreshCount, setRefreshCount] = useState(0);
  const [needsReview, setNeedsReview] = useState<number | null>(null);
  const [pendingConflicts, setPendingConflicts] = useState<number | null>(null);
  const [unresolvedAlerts, setUnresolvedAlerts] = useState<number | null>(null);
  const [recomputing, setRecomputing] = useState(false);
  const [recomputeNote, setRecomputeNote] = useState<string | null>(null);

  const tabs = capabilitiesLoaded ? visibleTabs(has) : [];
  const canConflicts = has("conflicts.resolve");
  const canAnomalies = has("anomalies.triage");

  const changeTab = useCallback(
    (next: InboxTab) =>
      setParams(
        (current) => {
          const address = new URLSearchParams(current);
          address.delete(RESULT_PARAM);
          if (next === "needs_review") address.delete(TAB_PARAM);
          else address.set(TAB_PARAM, next);
          return address;
        },
        { replace: true },
      ),
    [setParams],
  );

  const open = useCallback(
    (id: string) =>
      setParams(
        (current) => {
          const address = new URLSearchParams(current);
          address.set(RESULT_PARAM, id);
          return address;
        },
        { replace: true },
      ),
    [setParams],
  );

  // A tab the user may not see falls back to the default one.
  const shown = tabs.some((info) => info.key === tab);
  useEffect(() => {
    if (capabilitiesLoaded && !shown && tabs.length > 0) changeTab(defaultTab(has));
  }, [capabilitiesLoaded, shown, tabs.length, changeTab, has]);

  const readCounts = useCallback(() => {
    if (canConflicts) {
      getConflictStats(campaignId).then(
        (stats) => setPendingConflicts(stats.pending),
        () => undefined,
      );
    }
    if (canAnomalies) {
      getAnomalySummary(campaignId).then(
        (summary) => setUnresolvedAlerts(summary.unresolved),
        () => undefined,
      );
    }
  }, [campaignId, canConflicts, canAnomalies]);

  useEffect(() => {
    readCounts();
  }, [readCounts]);

  const refresh = useCallback(() => {
    setRefreshCount((count) => count + 1);
    readCounts();
  }, [readCounts]);

  const recompute = async () => {
    setRecomputing(true);
    try {
      setRecomputeNote(recomputeMessage(await recomputeTallies(campaignId)));
    } catch (failure) {
      setRecomputeNote(
        failure instanceof Error && failure.message ? failure.message : "Recompute failed",
      );
    } finally {
      setRecomputing(false);
    }
  };

  const info = tabInfo(tab);
  const exportEntries: ExportEntry[] = [
    {
      kind: "download",
      label: "Review queue CSV",
      hint: "Results with reviewer decisions and timestamps",
      path: reviewExportPath(campaignId, info.queueStatus),
      fileName: "review-queue.csv",
    },
    { kind: "copy-link" },
  ];
  const badgeOf = (key: InboxTab): number | null => {
    if (key === "needs_review") return needsReview;
    if (key === "anomalies") return unresolvedAlerts;
    if (key === "conflicts") return pendingConflicts;
    return null;
  };

  const title = campaignName ? `${campaignName} - review` : "Results Review";
  const description =
    "The single inbox for every result-quality item: capture review, anomalies, and conflicts.";

  return (
    <div className="flex flex-col gap-4 px-4 pt-5 pb-6 lg:px-6">
      <PageHeader
        title={title}
        description={
          recomputeNote ? (
            <>
              {description}
              <span role="status" className="mt-1 block text-xs">
                {recomputeNote}
              </span>
            </>
          ) : (
            description
          )
        }
        actions={
          <>
            <HelpLink slug="reviewing-form-34a" label="How reviewing a Form 34A works" />
            <ExportMenu
              entries={exportEntries}
              fetchFile={(path) => apiFetch(path)}
              can={has}
              note={info.queueStatus ? "Current tab applies" : undefined}
            />
            <Button variant="outline" size="sm" onClick={refresh}>
              <RefreshCw className="size-3.5" aria-hidden />
              Refresh
            </Button>
            <Button
              variant="outline"
              size="sm"
              title="Rebuild the dashboard count from confirmed results"
              disabled={recomputing}
              onClick={() => void recompute()}
            >
              {recomputing ? "Recomputing..." : "Recompute tallies"}
            </Button>
          </>
        }
      />
      <Tabs.Root
        value={shown ? tab : ""}
        onValueChange={(value) => {
          const next = parseTab(value);
          if (next) changeTab(next);
        }}
        className="flex flex-col gap-4"
      >
        <Tabs.List
          aria-label="Review inbox"
          data-tour="review-tabs"
          className="inline-flex w-fit flex-wrap rounded-md bg-tab-track p-0.5"
        >
          {tabs.map(({ key, label }) => {
            const count = badgeOf(key);
            return (
              <Tabs.Trigger key={key} value={key} className={TAB_CLASS}>
                {label}
                {count !== null && count > 0 && (
                  <span
                    data-testid={`tab-count-${key}`}
                    className="rounded-full bg-muted px-1.5 font-mono text-[11px] tabular-nums"
                  >
                    {formatCount(count)}
                  </span>
                )}
              </Tabs.Trigger>
            );
          })}
        </Tabs.List>
        {capabilitiesLoaded && tabs.length === 0 && (
          <EmptyPanel>You do not have access to review results on this campaign.</EmptyPanel>
        )}
        {shown && (
          <Tabs.Content
            value={tab}
            className="rounded-md focus-visible:ring-2 focus-visible:ring-ring focus-visible:outline-none"
          >
            {info.isQueue ? (
              <QueuePane
                key={tab}
                campaignId={campaignId}
                tab={tab}
                refreshCount={refreshCount}
                openedId={openedId}
                onOpen={open}
                onDecided={refresh}
                onTotal={setNeedsReview}
              />
            ) : tab === "conflicts" ? (
              <ConflictsView campaignId={campaignId} can={has} onChanged={readCounts} />
            ) : (
              <AnomaliesView campaignId={campaignId} can={has} onChanged={readCounts} />
            )}
          </Tabs.Content>
        )}
      </Tabs.Root>
    </div>
  );
}
