import { useMemo } from "react";
import { DataTable } from "../../shared";
import type { DataTableColumn } from "../../shared";
import type { DebriefWard } from "./debriefReport";
import { debriefCount, debriefPercent, wardName } from "./debriefReport";
import { PointsChange } from "./PointsChange";

function wardColumns(showSupporters: boolean): DataTableColumn<DebriefWard>[] {
  const columns: DataTableColumn<DebriefWard>[] = [
    {
      id: "ward",
      header: "Ward",
      sortValue: wardName,
      cell: (ward) => (
        <span className="inline-flex flex-wrap items-center gap-2">
          {wardName(ward)}
          {ward.under_delivered && (
            <span className="rounded-sm border border-warning px-1.5 py-0.5 font-mono text-[10px] tracking-wide text-warning uppercase">
              Under-delivered
            </span>
          )}
        </span>
      ),
    },
    {
      id: "turnout",
      header: "Turnout",
      align: "right",
      sortValue: (ward) => ward.turnout_pct ?? 0,
      cell: (ward) => <span className="font-mono">{debriefPercent(ward.turnout_pct)}</span>,
    },
    {
      id: "delta",
      header: "vs last time",
      align: "right",
      sortValue: (ward) => ward.turnout_delta_points ?? 0,
      cell: (ward) => <PointsChange delta={ward.turnout_delta_points} />,
    },
    {
      id: "votes",
      header: "Votes",
      align: "right",
      sortValue: (ward) => ward.total_votes ?? 0,
      cell: (ward) => <span className="font-mono">{debriefCount(ward.total_votes)}</span>,
    },
  ];
  if (!showSupporters) return columns;
  return [
    ...columns,
    {
      id: "supporters",
      header: "Supporters identified",
      align: "right",
      sortValue: (ward) => ward.supporters_identified ?? 0,
      cell: (ward) => <span className="font-mono">{debriefCount(ward.supporters_identified)}</span>,
    },
    {
      id: "per100",
      header: "Per 100 votes",
      align: "right",
      sortValue: (ward) => ward.supporters_per_100_votes ?? 0,
      cell: (ward) => (
        <span className="font-mono">
          {typeof ward.supporters_per_100_votes === "number"
            ? ward.supporters_per_100_votes.toFixed(1)
            : "-"}
        </span>
      ),
    },
  ];
}

/** Every reporting ward, sortable, ten to a page. */
export function WardTable({
  wards,
  showSupporters,
}: {
  wards: readonly DebriefWard[];
  showSupporters: boolean;
}) {
  const columns = useMemo(() => wardColumns(showSupporters), [showSupporters]);
  return (
    <DataTable
      columns={columns}
      rows={wards}
      rowKey={(ward) => String(ward.area_id)}
      pageSize={10}
      noun="ward"
      emptyText="No ward-level results yet."
      caption="Results by ward"
    />
  );
}
