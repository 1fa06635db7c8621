import { ChevronRight } from "lucide-react";
import { DataTable, formatCount, formatPercent, percentOf } from "../../shared";
import type { DataTableColumn } from "../../shared";
import type { AreaTally } from "../snapshot";
import { reportingTone } from "./DrilldownSummary";
import { leaderOf } from "./tallyFigures";

const HEADINGS: Record<string, [heading: string, noun: string, plural: string]> = {
  county: ["Counties", "county", "counties"],
  constituency: ["Constituencies", "constituency", "constituencies"],
  ward: ["Wards", "ward", "wards"],
  station: ["Polling stations", "station", "stations"],
};

export const areaName = (row: AreaTally) => row.area_name || `Area ${row.area_id}`;
const reportingPct = (row: AreaTally) => percentOf(row.stations_reported, row.stations_total);

function columns(onDrill: (row: AreaTally) => void): DataTableColumn<AreaTally>[] {
  return [
    {
      id: "area",
      header: "Area",
      sortValue: areaName,
      cell: (row) => (
        <button
          type="button"
          data-testid={`drilldown-child-${row.area_id}`}
          aria-label={
            row.area_name ? `Drill into ${row.area_name}` : `Drill into area ${row.area_id}`
          }
          onClick={() => onDrill(row)}
          className="cursor-pointer text-left font-medium hover:underline"
        >
          {areaName(row)}
        </button>
      ),
    },
    {
      id: "votes",
      header: "Votes",
      align: "right",
      sortValue: (row) => row.total_votes,
      cell: (row) => <span className="font-mono tabular-nums">{formatCount(row.total_votes)}</span>,
    },
    {
      id: "turnout",
      header: "Turnout",
      align: "right",
      className: "hidden sm:table-cell",
      sortValue: (row) => row.turnout_pct,
      cell: (row) => (
        <span className="font-mono tabular-nums">{formatPercent(row.turnout_pct)}</span>
      ),
    },
    {
      id: "reported",
      header: "Reported",
      align: "right",
      sortValue: reportingPct,
      cell: (row) => (
        <span className="font-mono tabular-nums">
          {row.stations_reported}/{row.stations_total}{" "}
          <span className={reportingTone(reportingPct(row))}>
            {formatPercent(reportingPct(row))}
          </span>
        </span>
      ),
    },
    {
      id: "leader",
      header: "Leader",
      className: "hidden md:table-cell",
      sortValue: (row) => leaderOf(row.candidate_votes).key ?? undefined,
      cell: (row) => {
        const leader = leaderOf(row.candidate_votes);
        return leader.key ? `${leader.key} · ${formatPercent(leader.pct)}` : "-";
      },
    },
    {
      id: "open",
      header: <span className="sr-only">Open</span>,
      align: "right",
      cell: () => <ChevronRight className="inline size-4 text-muted-foreground" aria-hidden />,
    },
  ];
}

/** The areas one level down, each a way in. */
export function ChildrenTable({
  level,
  rows,
  onDrill,
}: {
  level: string;
  rows: readonly AreaTally[];
  onDrill: (row: AreaTally) => void;
}) {
  const [heading, noun, pluralNoun] = HEADINGS[level] ?? ["Areas", "area", "areas"];
  return (
    <section data-testid="drilldown-children" className="flex flex-col gap-2">
      <h2 className="text-base font-semibold tracking-tight">
        {heading} <span className="font-normal text-muted-foreground">({rows.length})</span>
      </h2>
      <DataTable
        columns={columns(onDrill)}
        rows={rows}
        rowKey={(row) => String(row.area_id)}
        pageSize={25}
        noun={noun}
        pluralNoun={pluralNoun}
        onRowActivate={onDrill}
      />
    </section>
  );
}
