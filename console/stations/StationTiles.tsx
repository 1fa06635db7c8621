import { memo } from "react";
import { cx, formatCount } from "../shared";
import type { StationFigures } from "./figures";

interface Tile {
  label: string;
  value: string;
  detail: string;
  tone: "muted" | "success" | "warning";
}

const detailTone = {
  muted: "text-muted-foreground",
  success: "text-success",
  warning: "text-warning",
} as const;

export const StationTiles = memo(function StationTiles({
  figures,
  campaignStationCount,
  campaignUnassigned,
}: {
  figures: StationFigures;
  campaignStationCount: number | undefined;
  campaignUnassigned: number;
}) {
  const tiles: Tile[] = [
    {
      label: "Visible stations",
      value: formatCount(figures.visibleStations),
      detail: campaignStationCount
        ? `${formatCount(campaignStationCount)} in campaign`
        : "Current filter",
      tone: "muted",
    },
    {
      label: "Assigned coverage",
      value: `${figures.coverage}%`,
      detail: `${formatCount(figures.savedAssignments)} saved assignments`,
      tone: figures.coverageTone,
    },
    {
      label: "Unassigned",
      value: formatCount(figures.unassignedVisible),
      detail: `${formatCount(campaignUnassigned)} total open`,
      tone: campaignUnassigned > 0 ? "warning" : "success",
    },
    {
      label: "Assigned voters",
      value: formatCount(figures.assignedVoters),
      detail: `${formatCount(figures.visibleVoters)} visible voters`,
      tone: "muted",
    },
  ];
  return (
    <section aria-label="Station coverage" className="grid grid-cols-2 gap-3 lg:grid-cols-4">
      {tiles.map((tile) => (
        <div
          key={tile.label}
          data-testid="station-tile"
          className="rounded-lg border border-border bg-card p-4 text-card-foreground"
        >
          <p className="text-xs font-medium text-muted-foreground">{tile.label}</p>
          <p className="mt-1 text-2xl font-semibold tabular-nums">{tile.value}</p>
          <p data-tone={tile.tone} className={cx("mt-1 text-xs", detailTone[tile.tone])}>
            {tile.detail}
          </p>
        </div>
      ))}
    </section>
  );
});
