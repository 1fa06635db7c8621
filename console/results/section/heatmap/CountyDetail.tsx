import { X } from "lucide-react";
import { Button, formatCount, formatPercent } from "../../../shared";
import type { AreaTally } from "../../snapshot";
import type { MapStation } from "../sectionApi";
import { leaderOf } from "../tallyFigures";

export type StationsLoad =
  { status: "loading" } | { status: "error" } | { status: "done"; stations: MapStation[] };

const LISTED_STATIONS = 200;

export interface ConstituencyChip {
  id: number;
  name: string;
  reported: number;
  stations: number;
}

/** One chip per constituency among the loaded stations, by name. */
export function constituencyChips(stations: readonly MapStation[]): ConstituencyChip[] {
  const chips = new Map<number, ConstituencyChip>();
  for (const station of stations) {
    let chip = chips.get(station.constituency_id);
    if (!chip) {
      chip = {
        id: station.constituency_id,
        name: station.constituency_name,
        reported: 0,
        stations: 0,
      };
      chips.set(station.constituency_id, chip);
    }
    chip.stations += 1;
    if (station.reported) chip.reported += 1;
  }
  return [...chips.values()].sort((a, b) => a.name.localeCompare(b.name));
}

export function CountyDetail({
  name,
  tally,
  stations,
  onClose,
  onStation,
  onConstituency,
}: {
  name: string;
  tally: AreaTally | undefined;
  stations: StationsLoad;
  onClose: () => void;
  onStation: (station: MapStation) => void;
  /** Opens a constituency; without it the chips only show figures. */
  onConstituency?: (chip: ConstituencyChip) => void;
}) {
  const leader = tally ? leaderOf(tally.candidate_votes) : null;
  let list;
  if (stations.status === "loading")
    list = <p className="text-sm text-muted-foreground">Loading stations…</p>;
  else if (stations.status === "error")
    list = <p className="text-sm text-destructive">Could not load station details.</p>;
  else if (stations.stations.length === 0)
    list = <p className="text-sm text-muted-foreground">No stations in this county.</p>;
  else
    list = (
      <ul
        data-testid="station-list"
        className="max-h-64 overflow-auto rounded-md border border-border text-sm"
      >
        {stations.stations.slice(0, LISTED_STATIONS).map((station) => (
          <li key={station.station_id} className="border-b border-border last:border-0">
            <button
              type="button"
              onClick={() => onStation(station)}
              className="flex w-full cursor-pointer items-center gap-3 px-3 py-1.5 text-left hover:bg-muted"
            >
              <span className="min-w-0 flex-1 truncate">{station.station_name}</span>
              <span className="font-mono text-xs text-muted-foreground">
                {station.station_code}
              </span>
              <span
                className={`w-14 text-right font-mono text-xs ${station.reported ? "text-success" : "text-muted-foreground"}`}
              >
                {station.reported ? formatPercent(station.turnout_pct) : "-"}
              </span>
            </button>
          </li>
        ))}
      </ul>
    );
  return (
    <section
      data-testid="county-detail"
      aria-label={`${name} county`}
      className="flex flex-col gap-3 rounded-lg border border-border p-4"
    >
      <div className="flex items-start justify-between gap-2">
        <div>
          <h3 className="text-base font-semibold">{name}</h3>
          <p className="text-sm text-muted-foreground">
            {tally
              ? `${formatCount(tally.total_votes)} votes · ${formatPercent(tally.turnout_pct)} turnout · ${tally.stations_reported}/${tally.stations_total} stations`
              : "No results yet for this county."}
          </p>
        </div>
        <Button variant="outline" size="sm" aria-label="Close county detail" onClick={onClose}>
          <X className="size-3.5" aria-hidden />
          Close
        </Button>
      </div>
      {leader?.key && (
        <p className="text-sm">
          Leading: <span className="font-medium">{leader.key}</span>{" "}
          <span className="font-mono text-muted-foreground">
            {formatCount(leader.votes)} · {formatPercent(leader.pct)}
          </span>
        </p>
      )}
      {stations.status === "done" && stations.stations.length > 0 && (
        <div className="flex flex-col gap-1.5">
          <h4 className="text-xs font-medium text-muted-foreground">Constituencies</h4>
          <ul className="flex flex-wrap gap-1.5">
            {constituencyChips(stations.stations).map((chip) => {
              const figures = (
                <>
                  {chip.name}{" "}
                  <span className="font-mono text-muted-foreground">
                    {chip.reported}/{chip.stations}
                  </span>
                </>
              );
              return (
                <li key={chip.id}>
                  {onConstituency ? (
                    <button
                      type="button"
                      aria-label={`Drill into ${chip.name} constituency, ${chip.reported} of ${chip.stations} stations reported`}
                      onClick={() => onConstituency(chip)}
                      className="cursor-pointer rounded-full border border-border px-2 py-0.5 text-xs transition-colors hover:border-primary hover:bg-muted focus-visible:ring-2 focus-visible:ring-ring focus-visible:outline-none"
                    >
                      {figures}
                    </button>
                  ) : (
                    <span className="inline-block rounded-full border border-border px-2 py-0.5 text-xs">
                      {figures}
                    </span>
                  )}
                </li>
              );
            })}
          </ul>
        </div>
      )}
      <div className="flex flex-col gap-1.5">
        <h4 className="text-xs font-medium text-muted-foreground">
          Polling stations ({stations.status === "done" ? stations.stations.length : 0})
        </h4>
        {list}
      </div>
    </section>
  );
}
