import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { Button, formatCount, formatPercent, percentOf } from "../../../shared";
import { candidateVotes } from "../../snapshot";
import { countyCell } from "../hexGeometry";
import type { MapStation } from "../sectionApi";

const SHOWN_CANDIDATES = 6;

/** One station's figures over the heatmap. */
export function StationPopup({ station, onClose }: { station: MapStation; onClose: () => void }) {
  const candidates = Object.entries(candidateVotes(station.candidate_votes))
    .sort((a, b) => b[1] - a[1])
    .slice(0, SHOWN_CANDIDATES);
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/30" />
        <Dialog.Content
          data-testid="station-popup"
          aria-describedby={undefined}
          className="fixed top-1/2 left-1/2 z-50 flex w-[min(92vw,420px)] -translate-x-1/2 -translate-y-1/2 flex-col gap-3 rounded-lg border border-border bg-card p-4 text-card-foreground shadow-lg"
        >
          <div className="flex items-start justify-between gap-2">
            <div className="min-w-0">
              <Dialog.Title className="sr-only">Station {station.station_name}</Dialog.Title>
              <p className="text-base font-semibold">{station.station_name}</p>
              <p className="text-xs text-muted-foreground">
                {station.ward_name} · {station.constituency_name} · {station.station_code}
              </p>
            </div>
            <Dialog.Close asChild>
              <Button variant="outline" size="sm" aria-label="Close station detail">
                <X className="size-3.5" aria-hidden />
                Close
              </Button>
            </Dialog.Close>
          </div>
          <dl className="grid grid-cols-2 gap-x-4 gap-y-1 text-sm">
            <dt className="text-muted-foreground">Registered:</dt>
            <dd className="font-mono">{formatCount(station.registered_voters)}</dd>
            <dt className="text-muted-foreground">Votes:</dt>
            <dd className="font-mono">{formatCount(station.total_votes)}</dd>
            <dt className="text-muted-foreground">Turnout:</dt>
            <dd className="font-mono">{formatPercent(station.turnout_pct)}</dd>
            <dt className="text-muted-foreground">Status:</dt>
            <dd className={station.reported ? "text-success" : "text-warning"}>
              {station.reported ? "Reported" : "Pending"}
            </dd>
          </dl>
          {station.reported ? (
            <ul className="flex flex-col gap-1.5">
              {candidates.map(([key, votes]) => {
                const share = percentOf(votes, station.total_votes);
                return (
                  <li key={key} className="flex flex-col gap-0.5 text-xs">
                    <div className="flex justify-between gap-2">
                      <span className="truncate">{key}</span>
                      <span className="font-mono text-muted-foreground">
                        {formatCount(votes)} ({formatPercent(share)})
                      </span>
                    </div>
                    <div className="h-1.5 overflow-hidden rounded-full bg-muted">
                      <div
                        className="h-full rounded-full bg-primary"
                        style={{ width: `${Math.min(100, share)}%` }}
                      />
                    </div>
                  </li>
                );
              })}
            </ul>
          ) : (
            <p className="text-sm text-muted-foreground">
              No submission has been received for this station yet.
            </p>
          )}
          {countyCell(station.county_id) && (
            <p className="text-xs text-muted-foreground">{station.county_name} county</p>
          )}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
