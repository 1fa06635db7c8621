import { X } from "lucide-react";
import { Link } from "react-router";
import type { CriticalBanner } from "./shellFeed";

export function CriticalAlertBanner({
  banner,
  campaignId,
  onDismiss,
}: {
  banner: CriticalBanner;
  campaignId: string;
  onDismiss: () => void;
}) {
  const { alert, extra } = banner;
  return (
    <div
      role="alert"
      aria-live="assertive"
      data-testid="critical-alert-banner"
      className="flex items-start gap-3 border-b border-destructive/40 bg-destructive/10 px-4 py-2.5 text-sm"
    >
      <span className="relative mt-1.5 flex size-2.5 shrink-0" aria-hidden>
        <span className="tv-pulse-ring absolute inset-0 rounded-full bg-destructive" />
        <span className="relative size-2.5 rounded-full bg-destructive" />
      </span>
      <div className="flex min-w-0 flex-1 flex-col gap-0.5">
        <p className="flex flex-wrap items-baseline gap-x-2">
          <span className="font-mono text-[11px] font-semibold tracking-wide text-destructive uppercase">
            {alert.severity === "emergency" ? "Emergency" : "Critical"}
          </span>
          <span className="font-semibold">{alert.title}</span>
          {extra > 0 && (
            <span className="text-xs text-muted-foreground">+{extra} more unresolved</span>
          )}
        </p>
        {alert.description && (
          <p className="line-clamp-2 text-xs text-muted-foreground">{alert.description}</p>
        )}
      </div>
      <Link
        to={`/campaigns/${encodeURIComponent(campaignId)}/review?tab=anomalies`}
        data-testid="critical-alert-review"
        className="shrink-0 text-sm font-medium text-destructive hover:underline"
      >
        Review →
      </Link>
      <button
        type="button"
        aria-label="Dismiss this alert"
        onClick={onDismiss}
        className="shrink-0 cursor-pointer rounded p-0.5 text-muted-foreground hover:bg-muted hover:text-foreground"
      >
        <X className="size-4" aria-hidden />
      </button>
    </div>
  );
}
