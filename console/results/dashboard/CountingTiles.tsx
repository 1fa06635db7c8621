import { formatCount, formatPercent } from "../../shared";
import { reportingPercentage } from "./actionQueue";
import type { QueueSnapshot } from "./actionQueue";
import { Tile } from "./Card";

export function CountingTiles({ snapshot }: { snapshot: QueueSnapshot }) {
  const reporting = reportingPercentage(snapshot.progress);
  return (
    <div data-tour="dashboard-kpis" className="grid grid-cols-1 gap-3 sm:grid-cols-3">
      <Tile
        label="Stations Reported"
        value={formatCount(snapshot.progress.stations_reported)}
        suffix={` / ${formatCount(snapshot.progress.stations_total)}`}
        note={formatPercent(reporting)}
        noteClassName={reporting > 50 ? "text-success" : "text-warning"}
      >
        <div
          role="meter"
          aria-label="Stations reported"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.min(100, reporting)}
          className="mt-1 h-1.5 overflow-hidden rounded-full bg-muted"
        >
          <div
            className={reporting > 50 ? "h-full bg-success" : "h-full bg-warning"}
            style={{ width: `${Math.min(100, reporting)}%` }}
          />
        </div>
      </Tile>
      <Tile
        label="Total Submissions"
        value={formatCount(snapshot.submissions.total)}
        note={`${formatCount(snapshot.submissions.synced)} synced`}
      />
      <Tile
        label="Active Agents"
        value={formatCount(snapshot.agents.active + snapshot.agents.deployed)}
        note={`of ${formatCount(snapshot.agents.total)} total`}
      />
    </div>
  );
}
