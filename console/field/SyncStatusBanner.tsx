// The sync status banner of one campaign. While it is shown it keeps the sync
// loop of its campaign running (beside the console-wide one) and prunes
// synced records every five minutes.
import { useEffect } from "react";
import { Button } from "../shared";
import { bannerContent, type BannerKind } from "./queueText";
import { PRUNE_INTERVAL_MS, syncEngine as defaultEngine } from "./syncEngine";
import { useOnline } from "./useOnline";
import { useOutboxQueue, type OutboxWiring } from "./useOutboxQueue";

const COLOURS: Record<
  Exclude<BannerKind, "all_clear">,
  { dot: string; background: string; border: string }
> = {
  offline: {
    dot: "var(--warning)",
    background: "var(--warning-soft)",
    border: "var(--warning)",
  },
  syncing: {
    dot: "var(--primary)",
    background: "color-mix(in oklch, var(--primary) 8%, var(--card))",
    border: "var(--primary)",
  },
  pending: {
    dot: "var(--primary)",
    background: "color-mix(in oklch, var(--primary) 8%, var(--card))",
    border: "var(--primary)",
  },
  failed: {
    dot: "var(--destructive)",
    background: "color-mix(in oklch, var(--destructive) 8%, var(--card))",
    border: "var(--destructive)",
  },
  waiting_for_owner: {
    dot: "var(--muted-foreground)",
    background: "var(--card)",
    border: "var(--border)",
  },
  attention: {
    dot: "var(--destructive)",
    background: "color-mix(in oklch, var(--destructive) 8%, var(--card))",
    border: "var(--destructive)",
  },
  synced: {
    dot: "var(--primary)",
    background: "color-mix(in oklch, var(--primary) 8%, var(--card))",
    border: "var(--border)",
  },
};

export function SyncStatusBanner({
  campaignId,
  wiring = {},
}: {
  campaignId: string;
  wiring?: OutboxWiring;
}) {
  const engine = wiring.engine ?? defaultEngine;
  const { items, loaded, summary, syncState, syncNow } = useOutboxQueue(campaignId, wiring);
  const online = useOnline();

  useEffect(() => {
    const stop = engine.startSyncLoop(campaignId);
    const pruning = setInterval(
      () => void engine.pruneSynced(campaignId).catch(() => 0),
      PRUNE_INTERVAL_MS,
    );
    return () => {
      stop();
      clearInterval(pruning);
    };
  }, [engine, campaignId]);

  if (!loaded && online && summary.outstanding === 0) return null;
  const content = bannerContent(online, syncState.phase, summary, items);
  if (content.kind === "all_clear") return null;
  const colours = COLOURS[content.kind];
  const busy = syncState.phase === "uploading" || syncState.phase === "syncing";
  return (
    <div
      data-testid="sync-status-banner"
      data-state={content.kind}
      role={content.role}
      aria-live="polite"
      className="flex items-start gap-3 rounded-lg border px-4 py-3"
      style={{ background: colours.background, borderColor: colours.border }}
    >
      <span
        aria-hidden
        className="mt-1.5 size-2.5 shrink-0 rounded-full"
        style={{ background: colours.dot }}
      />
      <div className="min-w-0 flex-1">
        <p className="text-sm font-semibold text-foreground">{content.title}</p>
        <p className="text-xs text-muted-foreground">{content.detail}</p>
      </div>
      {content.retry && (
        <Button
          data-testid="sync-status-retry"
          variant="outline"
          size="sm"
          disabled={busy}
          onClick={() => void syncNow()}
        >
          {busy ? "Syncing…" : "Retry now"}
        </Button>
      )}
    </div>
  );
}
