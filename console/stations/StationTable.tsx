import { useVirtualizer } from "@tanstack/react-virtual";
import { memo, useRef } from "react";
import type { KeyboardEvent } from "react";
import { StatusBadge, cx, formatCount, observeScrollerRect } from "../shared";
import { isSelectable } from "./assignmentEditing";
import { needsSupervisor, stationStatusBadge } from "./records";
import type { Station, SupervisorAction } from "./records";
import { SupervisorMenu } from "./SupervisorMenu";

const ROW_ESTIMATE = 53;
const OVERSCAN = 12;

export interface StationTableProps {
  stations: readonly Station[];
  searching: boolean;
  /** The agent being edited; empty when the table only reads. */
  agentId: string;
  selection: ReadonlySet<number>;
  onToggle: (station: Station) => void;
  /** Present for managers: the supervisor actions. */
  onSupervisorAction?: (station: Station, action: SupervisorAction) => void;
  busyStationId: number | null;
}

// Code, Ward and Constituency drop out as the table narrows: Constituency
// first, then Ward, then Code (container widths, so the agent column counts).
const showCode = "hidden @xl:table-cell";
const showWard = "hidden @3xl:table-cell";
const showConstituency = "hidden @5xl:table-cell";
const headClass = "px-3 py-2 text-left text-xs font-medium text-muted-foreground";

function EmptyRow({ searching, columns }: { searching: boolean; columns: number }) {
  return (
    <tr>
      <td colSpan={columns} className="px-3 py-10 text-center">
        <p className="text-sm font-medium">
          {searching
            ? "No stations match this search"
            : "No stations found for this campaign scope"}
        </p>
        <p className="mt-1 text-xs text-muted-foreground">
          {searching
            ? "Clear the search to return to the full station register."
            : "Check the campaign geography and station import before assigning field agents."}
        </p>
      </td>
    </tr>
  );
}

/** The register, drawn a screenful at a time so thousands of stations stay fast. */
export const StationTable = memo(function StationTable({
  stations,
  searching,
  agentId,
  selection,
  onToggle,
  onSupervisorAction,
  busyStationId,
}: StationTableProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const editing = agentId !== "";
  const virtualizer = useVirtualizer({
    count: stations.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_ESTIMATE,
    overscan: OVERSCAN,
    getItemKey: (index) => stations[index].station_id,
    observeElementRect: observeScrollerRect,
  });
  const items = virtualizer.getVirtualItems();
  const columns = 5 + (editing ? 1 : 0) + 3;
  const before = items.length > 0 ? items[0].start : 0;
  const after = items.length > 0 ? virtualizer.getTotalSize() - items[items.length - 1].end : 0;

  const activate = (station: Station) => {
    if (editing && isSelectable(station, agentId)) onToggle(station);
  };
  const onKey = (event: KeyboardEvent<HTMLTableRowElement>, station: Station) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      activate(station);
    }
  };

  return (
    <div
      ref={scroller}
      data-tour="stations-table"
      // A scrolling region: focusable so the keyboard can scroll it.
      tabIndex={0}
      role="region"
      aria-label="Polling stations table"
      className="@container h-[min(640px,70vh)] overflow-auto rounded-lg border border-border bg-card text-card-foreground outline-none focus-visible:ring-2 focus-visible:ring-ring"
    >
      <table className="w-full border-collapse text-sm">
        <caption className="sr-only">Polling stations</caption>
        <thead className="sticky top-0 z-[1] bg-card shadow-[inset_0_-1px_0_var(--border)]">
          <tr>
            {editing && (
              <th className={cx(headClass, "w-10")}>
                <span className="sr-only">Selected</span>
              </th>
            )}
            <th className={headClass}>Station</th>
            <th className={cx(headClass, showCode)}>Code</th>
            <th className={cx(headClass, showWard)}>Ward</th>
            <th className={cx(headClass, showConstituency)}>Constituency</th>
            <th className={cx(headClass, "text-right")}>Voters</th>
            <th className={headClass}>Assigned To</th>
            <th className={headClass}>Status</th>
          </tr>
        </thead>
        <tbody>
          {stations.length === 0 && <EmptyRow searching={searching} columns={columns} />}
          {before > 0 && (
            <tr aria-hidden style={{ height: before }}>
              <td colSpan={columns} />
            </tr>
          )}
          {items.map((item) => {
            const station = stations[item.index];
            const selectable = !editing || isSelectable(station, agentId);
            const selected = editing && selection.has(station.station_id);
            const ownedBySelected = editing && station.assigned_agent_id === agentId;
            const badge = stationStatusBadge(station.station_status);
            return (
              <tr
                key={item.key}
                ref={virtualizer.measureElement}
                data-index={item.index}
                data-testid="station-row"
                data-station-id={station.station_id}
                aria-selected={editing ? selected : undefined}
                tabIndex={editing && selectable ? 0 : undefined}
                onClick={() => activate(station)}
                onKeyDown={(event) => onKey(event, station)}
                className={cx(
                  "border-b border-border last:border-b-0",
                  editing &&
                    selectable &&
                    "cursor-pointer hover:bg-muted/60 focus-visible:outline-2 focus-visible:-outline-offset-2 focus-visible:outline-ring",
                  selected && "bg-accent-soft hover:bg-accent-soft",
                  editing && !selectable && "opacity-50",
                )}
              >
                {editing && (
                  <td className="px-3 py-2">
                    <input
                      type="checkbox"
                      aria-label={`Assign ${station.station_name}`}
                      checked={selected}
                      disabled={!selectable}
                      onChange={() => activate(station)}
                      onClick={(event) => event.stopPropagation()}
                      className="size-4 accent-[var(--accent)]"
                    />
                  </td>
                )}
                <td className="px-3 py-2">
                  <p className="font-medium">{station.station_name}</p>
                  <p className="font-mono text-xs text-muted-foreground @xl:hidden">
                    {station.station_code}
                  </p>
                </td>
                <td className={cx("px-3 py-2 font-mono text-xs", showCode)}>
                  {station.station_code}
                </td>
                <td className={cx("px-3 py-2", showWard)}>{station.ward_name}</td>
                <td className={cx("px-3 py-2", showConstituency)}>{station.constituency_name}</td>
                <td className="px-3 py-2 text-right tabular-nums">
                  {formatCount(station.registered_voters)}
                </td>
                <td className="px-3 py-2">
                  {station.assigned_agent_id ? (
                    <StatusBadge tone={ownedBySelected ? "accent" : "neutral"}>
                      {station.assigned_agent_name ?? station.assigned_agent_id}
                    </StatusBadge>
                  ) : (
                    <span className="text-xs text-muted-foreground">Unassigned</span>
                  )}
                </td>
                <td className="px-3 py-2">
                  {badge ? (
                    <StatusBadge tone={badge.tone}>{badge.label}</StatusBadge>
                  ) : (
                    <span className="text-muted-foreground">-</span>
                  )}
                  {onSupervisorAction && needsSupervisor(station) && (
                    <div onClick={(event) => event.stopPropagation()}>
                      <SupervisorMenu
                        stationName={station.station_name}
                        busy={busyStationId === station.station_id}
                        onAction={(action) => onSupervisorAction(station, action)}
                      />
                    </div>
                  )}
                </td>
              </tr>
            );
          })}
          {after > 0 && (
            <tr aria-hidden style={{ height: after }}>
              <td colSpan={columns} />
            </tr>
          )}
        </tbody>
      </table>
    </div>
  );
});
