import { ChevronLeft, ChevronRight } from "lucide-react";
import { Link } from "react-router";
import { DataTable, formatCount, formatPercent } from "../../shared";
import type { AreaTally } from "../snapshot";
import { areaName } from "./ChildrenTable";
import { DrilldownSummary } from "./DrilldownSummary";
import { candidateRows, summaryOf } from "./tallyFigures";
import type { CandidateRow } from "./tallyFigures";

/** The stations before and after this one among its ward's stations. */
export function siblingsOf(
  stationId: number,
  siblings: readonly AreaTally[],
): { prev: AreaTally | null; next: AreaTally | null } {
  const index = siblings.findIndex((sibling) => sibling.area_id === stationId);
  if (index < 0) return { prev: null, next: null };
  return { prev: siblings[index - 1] ?? null, next: siblings[index + 1] ?? null };
}

export function StationDetail({
  tally,
  stationId,
  siblings,
  siblingRoute,
}: {
  tally: AreaTally;
  stationId: number;
  siblings: readonly AreaTally[];
  siblingRoute: (sibling: AreaTally) => string;
}) {
  const { prev, next } = siblingsOf(stationId, siblings);
  return (
    <div data-testid="station-detail" className="flex flex-col gap-4">
      <DrilldownSummary summary={summaryOf(tally)} />
      <section className="flex flex-col gap-2">
        <h2 className="text-base font-semibold tracking-tight">Candidate votes</h2>
        <DataTable<CandidateRow>
          columns={[
            {
              id: "candidate",
              header: "Candidate",
              sortValue: (row) => row.candidate,
              cell: (row) => row.candidate,
            },
            {
              id: "votes",
              header: "Votes",
              align: "right",
              sortValue: (row) => row.votes,
              cell: (row) => (
                <span className="font-mono tabular-nums">{formatCount(row.votes)}</span>
              ),
            },
            {
              id: "share",
              header: "Share",
              align: "right",
              sortValue: (row) => row.share,
              cell: (row) => (
                <span className="font-mono tabular-nums">{formatPercent(row.share)}</span>
              ),
            },
          ]}
          rows={candidateRows(tally.candidate_votes)}
          rowKey={(row) => row.candidate}
          pageSize={50}
          noun="candidate"
          emptyText="No votes recorded for this station yet."
        />
      </section>
      {(prev || next) && (
        <nav aria-label="Sibling stations" className="flex flex-wrap justify-between gap-2 text-sm">
          {prev ? (
            <Link
              data-testid="station-prev"
              to={siblingRoute(prev)}
              className="inline-flex items-center gap-1 rounded-md border border-border px-3 py-1.5 hover:bg-muted"
            >
              <ChevronLeft className="size-4" aria-hidden />
              Prev {areaName(prev)}
            </Link>
          ) : (
            <span />
          )}
          {next && (
            <Link
              data-testid="station-next"
              to={siblingRoute(next)}
              className="inline-flex items-center gap-1 rounded-md border border-border px-3 py-1.5 hover:bg-muted"
            >
              Next {areaName(next)}
              <ChevronRight className="size-4" aria-hidden />
            </Link>
          )}
        </nav>
      )}
    </div>
  );
}
