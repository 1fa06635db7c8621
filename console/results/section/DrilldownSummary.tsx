import { BarChart3, Table2 } from "lucide-react";
import {
  ChartTable,
  cx,
  formatCount,
  formatPercent,
  useChartView,
  ViewSwitcher,
} from "../../shared";
import type { ViewOption } from "../../shared";
import { Card, Tile } from "../dashboard/Card";
import { candidateRows, leaderOf, shortName } from "./tallyFigures";
import type { AreaSummary } from "./tallyFigures";

type BreakdownView = "bars" | "table";
const BREAKDOWN_VIEWS: readonly ViewOption<BreakdownView>[] = [
  { value: "bars", label: "Bars", Icon: BarChart3 },
  { value: "table", label: "Table", Icon: Table2 },
];
const BREAKDOWN_NAMES: readonly BreakdownView[] = ["bars", "table"];
const TOP_BARS = 5;

/** Green from half the stations reported up, amber below. */
export function reportingTone(pct: number): string {
  return pct >= 50 ? "text-success" : "text-warning";
}

function CandidateBreakdown({ votes }: { votes: Record<string, number> }) {
  const [view, setView] = useChartView<BreakdownView>(
    "drilldown.candidates",
    BREAKDOWN_NAMES,
    "bars",
  );
  const rows = candidateRows(votes);
  const top = rows.slice(0, TOP_BARS);
  return (
    <Card
      title="Candidate breakdown"
      actions={<ViewSwitcher views={BREAKDOWN_VIEWS} value={view} onChange={setView} />}
    >
      {view === "table" ? (
        <ChartTable
          caption="Votes and share for every candidate"
          rows={rows}
          rowKey={(row) => row.candidate}
          columns={[
            { header: "Candidate", cell: (row) => row.candidate },
            { header: "Votes", cell: (row) => formatCount(row.votes), align: "right" },
            { header: "Share", cell: (row) => formatPercent(row.share), align: "right" },
          ]}
        />
      ) : (
        <div data-testid="drilldown-candidate-bars" className="flex flex-col gap-2.5">
          {top.map((row, index) => (
            <div key={row.candidate} className="flex flex-col gap-1">
              <div className="flex items-baseline justify-between gap-2 text-sm">
                <span className="min-w-0 font-medium break-words">{row.candidate}</span>
                <span className="shrink-0 font-mono text-xs text-muted-foreground tabular-nums">
                  {formatCount(row.votes)} · {formatPercent(row.share)}
                </span>
              </div>
              <div className="h-2 overflow-hidden rounded-full bg-muted">
                <div
                  className={cx("h-full rounded-full bg-primary", index > 0 && "opacity-50")}
                  style={{ width: `${Math.min(100, row.share)}%` }}
                />
              </div>
            </div>
          ))}
          {rows.length > TOP_BARS && (
            <p className="text-xs text-muted-foreground">
              Top 5 of {rows.length} candidates - the table view lists them all.
            </p>
          )}
        </div>
      )}
    </Card>
  );
}

/** Summary tiles of an area (or a station) and, with votes, the candidate breakdown. */
export function DrilldownSummary({ summary }: { summary: AreaSummary }) {
  const leader = leaderOf(summary.candidate_votes);
  const hasVotes = candidateRows(summary.candidate_votes).some((row) => row.votes > 0);
  return (
    <div data-testid="drilldown-summary" className="flex flex-col gap-4">
      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
        <Tile label="Total votes" value={formatCount(summary.total_votes)} />
        <Tile
          label="Turnout"
          value={formatPercent(summary.turnout_pct)}
          note={`${formatCount(summary.registered_voters)} registered`}
        />
        <Tile
          label="Stations reported"
          value={`${formatCount(summary.stations_reported)}/${formatCount(summary.stations_total)}`}
          note={formatPercent(summary.reporting_pct)}
          noteClassName={reportingTone(summary.reporting_pct)}
        />
        <Tile
          label="Leader"
          value={leader.key ? formatPercent(leader.pct) : "-"}
          note={leader.key ? `Candidate ${shortName(leader.key)}` : "No votes"}
        />
      </div>
      {hasVotes && <CandidateBreakdown votes={summary.candidate_votes} />}
    </div>
  );
}
