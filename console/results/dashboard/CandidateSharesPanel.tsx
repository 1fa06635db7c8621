import { memo } from "react";
import { BarChart3, Table2 } from "lucide-react";
import { ChartTable, formatCount, formatPercent, useChartView, ViewSwitcher } from "../../shared";
import type { ViewOption } from "../../shared";
import { chosenCandidateColour } from "./candidateColours";
import { Card } from "./Card";
import type { CandidateShare } from "./shares";

export type ChartViewName = "bars" | "table";
export const CHART_VIEWS: readonly ViewOption<ChartViewName>[] = [
  { value: "bars", label: "Bars", Icon: BarChart3 },
  { value: "table", label: "Table", Icon: Table2 },
];
export const CHART_VIEW_NAMES: readonly ChartViewName[] = ["bars", "table"];

/** One candidate's bar, redrawn only when its own figures change. */
const ShareRow = memo(function ShareRow({
  candidate,
  votes,
  share,
  colour,
}: {
  candidate: string;
  votes: number;
  share: number;
  colour: string | null | undefined;
}) {
  return (
    <li className="flex flex-col gap-1">
      <div className="flex items-baseline justify-between gap-2 text-sm">
        <span className="truncate font-medium">{candidate}</span>
        <span className="shrink-0 font-mono text-xs text-muted-foreground">
          {formatCount(votes)} votes ·{" "}
          <span className="text-foreground">{formatPercent(share)}</span>
        </span>
      </div>
      <div className="h-2 overflow-hidden rounded-full bg-muted">
        <div
          className="h-full rounded-full"
          style={{ width: `${Math.min(100, share)}%`, background: colour ?? "var(--accent)" }}
        />
      </div>
    </li>
  );
});

export function CandidateSharesPanel({ shares }: { shares: readonly CandidateShare[] }) {
  const [view, setView] = useChartView<ChartViewName>(
    "dashboard.snapshot",
    CHART_VIEW_NAMES,
    "bars",
  );
  const hasVotes = shares.some((share) => share.votes > 0);
  return (
    <Card
      label="Candidate result snapshot"
      caption="Race Snapshot"
      title="Candidate shares"
      className="h-full"
      actions={hasVotes && <ViewSwitcher views={CHART_VIEWS} value={view} onChange={setView} />}
    >
      {!hasVotes ? (
        <p className="text-sm text-muted-foreground">
          Candidate totals appear once stations start reporting.
        </p>
      ) : view === "table" ? (
        <ChartTable
          caption="Votes and share per candidate"
          rows={shares}
          rowKey={(row) => row.candidate}
          columns={[
            { header: "Candidate", cell: (row) => row.candidate },
            { header: "Votes", cell: (row) => formatCount(row.votes), align: "right" },
            { header: "Share", cell: (row) => formatPercent(row.share), align: "right" },
          ]}
        />
      ) : (
        <ul className="flex flex-col gap-3">
          {shares.map((share) => (
            <ShareRow
              key={share.candidate}
              candidate={share.candidate}
              votes={share.votes}
              share={share.share}
              colour={chosenCandidateColour(share.candidate)}
            />
          ))}
        </ul>
      )}
    </Card>
  );
}
