import { memo } from "react";
import { RefreshCw } from "lucide-react";
import {
  Button,
  ChartTable,
  cx,
  formatCount,
  formatPercent,
  useChartView,
  ViewSwitcher,
} from "../../shared";
import { candidateColour } from "./candidateColours";
import { CHART_VIEW_NAMES, CHART_VIEWS } from "./CandidateSharesPanel";
import type { ChartViewName } from "./CandidateSharesPanel";
import { Card } from "./Card";
import type { Projection, ProjectionCandidate } from "./types";

const clampPct = (value: number) => Math.min(100, Math.max(0, value));
const range = (c: ProjectionCandidate) =>
  `${formatPercent(c.lower_bound_pct)} - ${formatPercent(c.upper_bound_pct)}`;

// Memoised: the dashboard redraws on every live snapshot, this panel only when its own inputs change.
export const ProjectionsPanel = memo(function ProjectionsPanel({
  campaignId,
  projection,
  loading,
  onRefresh,
}: {
  campaignId: string;
  projection: Projection | null;
  loading: boolean;
  onRefresh: () => void;
}) {
  const [view, setView] = useChartView<ChartViewName>(
    `${campaignId}.dashboard.projections`,
    CHART_VIEW_NAMES,
    "bars",
  );
  const candidates = projection?.candidates ?? [];
  const final = projection?.status === "final";
  return (
    <Card
      label="Projections"
      title="Projections"
      actions={
        <>
          {candidates.length > 0 && (
            <ViewSwitcher views={CHART_VIEWS} value={view} onChange={setView} />
          )}
          <Button variant="outline" size="sm" onClick={onRefresh} disabled={loading}>
            <RefreshCw className={cx("size-3.5", loading && "animate-spin")} aria-hidden />
            {loading ? "Projecting…" : "Refresh"}
          </Button>
        </>
      }
    >
      <p className="text-sm text-muted-foreground">
        Extrapolated from reported stations. Updates as coverage grows.
      </p>
      {projection && (
        <p className="font-mono text-xs text-muted-foreground">
          Coverage: {formatPercent(projection.coverage_pct)} (
          {formatCount(projection.stations_reported)}/{formatCount(projection.stations_total)}{" "}
          stations) · Confidence: {projection.confidence_label} · ±
          {formatPercent(candidates[0]?.margin_of_error_pct ?? 0)}
        </p>
      )}
      {candidates.length === 0 ? (
        <p className="text-sm text-muted-foreground">
          {loading
            ? "Computing projection..."
            : "No tallies reported yet. Projections appear once stations begin submitting results."}
        </p>
      ) : view === "table" ? (
        <ChartTable
          caption="Projected result per candidate with confidence interval"
          rows={candidates}
          rowKey={(row) => row.candidate_id}
          columns={[
            {
              header: "Candidate",
              cell: (row) => `#${candidates.indexOf(row) + 1} ${row.candidate_id}`,
            },
            {
              header: "Current votes",
              cell: (row) => formatCount(row.current_votes),
              align: "right",
            },
            {
              header: "Projected votes",
              cell: (row) => formatCount(row.projected_votes),
              align: "right",
            },
            {
              header: "Projected share",
              cell: (row) => formatPercent(row.projected_share_pct),
              align: "right",
            },
            { header: "Confidence interval", cell: range, align: "right" },
          ]}
        />
      ) : (
        <div className="flex flex-col gap-3">
          <p
            className={cx(
              "rounded-md px-3 py-2 text-xs",
              final
                ? "bg-success-soft text-success-soft-foreground"
                : "bg-warning-soft text-warning-soft-foreground",
            )}
          >
            <span className="font-mono font-semibold">{final ? "FINAL" : "PROJECTED"}</span> ·{" "}
            {projection?.disclaimer}
          </p>
          <ul className="grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-3">
            {candidates.map((c, index) => (
              <li
                key={c.candidate_id}
                className="flex flex-col gap-2 rounded-md border border-border p-3"
              >
                <div className="flex items-center gap-2 text-sm font-medium">
                  <span
                    className="size-2.5 rounded-full"
                    style={{ background: candidateColour(c.candidate_id) }}
                    aria-hidden
                  />
                  <span className="truncate">
                    #{index + 1} · {c.candidate_id}
                  </span>
                </div>
                <p className="text-xs text-muted-foreground">
                  Current: {formatCount(c.current_votes)} · Projected:{" "}
                  {formatCount(c.projected_votes)}
                </p>
                <div className="flex items-baseline justify-between">
                  <span className="font-mono text-2xl font-semibold tabular-nums">
                    {formatPercent(c.projected_share_pct)}
                  </span>
                  <span className="font-mono text-xs text-muted-foreground">{range(c)}</span>
                </div>
                <div className="relative h-2 overflow-hidden rounded-full bg-muted" aria-hidden>
                  <div
                    className="absolute inset-y-0 rounded-full opacity-30"
                    style={{
                      left: `${clampPct(c.lower_bound_pct)}%`,
                      width: `${Math.max(0, clampPct(c.upper_bound_pct) - clampPct(c.lower_bound_pct))}%`,
                      background: candidateColour(c.candidate_id),
                    }}
                  />
                  <div
                    className="absolute inset-y-0 left-0 rounded-full"
                    style={{
                      width: `${Math.min(100, c.projected_share_pct)}%`,
                      background: candidateColour(c.candidate_id),
                    }}
                  />
                </div>
              </li>
            ))}
          </ul>
        </div>
      )}
    </Card>
  );
});
