import { memo } from "react";
import { RefreshCw } from "lucide-react";
import { Link } from "react-router";
import { Button, cx, StatusBadge } from "../../shared";
import type { StatusTone } from "../../shared";
import type { Insight } from "./types";

function tone(severity: string): { badge: StatusTone; card: string; value: string } {
  if (severity === "critical" || severity === "emergency") {
    return {
      badge: "error",
      card: "border-destructive/40 bg-destructive/5",
      value: "text-destructive",
    };
  }
  if (severity === "warning")
    return {
      badge: "warning",
      card: "border-warning/50 bg-warning-soft/40",
      value: "text-warning",
    };
  return { badge: "neutral", card: "border-border bg-card", value: "text-muted-foreground" };
}

// Memoised: the dashboard redraws on every live snapshot, this panel only when its own inputs change.
export const InsightsPanel = memo(function InsightsPanel({
  campaignId,
  insights,
  loading,
  onRefresh,
}: {
  campaignId: string;
  insights: readonly Insight[];
  loading: boolean;
  onRefresh: () => void;
}) {
  return (
    <section id="insights" aria-label="Insights" className="flex scroll-mt-4 flex-col gap-2">
      <div className="flex flex-wrap items-start justify-between gap-2">
        <div>
          <h2 className="text-base font-semibold tracking-tight">Insights</h2>
          <p className="text-sm text-muted-foreground">
            Pattern-detection insights derived from current submissions and statistical checks.
          </p>
        </div>
        <Button variant="outline" size="sm" onClick={onRefresh} disabled={loading}>
          <RefreshCw className={cx("size-3.5", loading && "animate-spin")} aria-hidden />
          {loading ? "Analysing…" : "Refresh"}
        </Button>
      </div>
      {insights.length === 0 ? (
        <p className="rounded-lg border border-dashed border-border p-4 text-center text-sm text-muted-foreground">
          {loading
            ? "Analyzing data patterns..."
            : "No insights yet. Data will be analyzed as results come in."}
        </p>
      ) : (
        <ul className="grid grid-cols-1 gap-3 lg:grid-cols-2">
          {insights.map((insight) => {
            const colours = tone(insight.severity);
            const namesArea =
              Boolean(insight.area_name) ||
              (insight.area_id !== null && insight.area_id !== undefined && insight.area_id > 0);
            return (
              <li
                key={insight.id}
                className={cx("flex gap-3 rounded-lg border p-4", colours.card)}
                data-severity={insight.severity}
              >
                <div className="flex min-w-0 flex-1 flex-col gap-1.5">
                  <div className="flex flex-wrap items-center gap-2">
                    <StatusBadge tone={colours.badge}>{insight.severity}</StatusBadge>
                    <span className="text-xs text-muted-foreground">
                      {insight.type.replace(/_/g, " ")}
                    </span>
                  </div>
                  <p className="text-sm font-semibold">{insight.title}</p>
                  <p className="text-sm text-muted-foreground">{insight.description}</p>
                  {namesArea && (
                    <Link
                      to={`/campaigns/${campaignId}/drilldown`}
                      className="text-sm text-primary hover:underline"
                    >
                      View in Results →
                    </Link>
                  )}
                </div>
                {insight.value && (
                  <p className={cx("shrink-0 font-mono text-2xl font-semibold", colours.value)}>
                    {insight.value}
                  </p>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
});
