import { X } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { Button, cx, ErrorPanel } from "../../../shared";
import { Card } from "../../dashboard/Card";
import { fetchMapStations } from "../sectionApi";
import type { CoverageArea, MapStations } from "../sectionApi";
import { BUCKET_ORDER, BUCKETS, bucketCounts, bucketOf, groupByCentre } from "./stationBuckets";
import type { Bucket } from "./stationBuckets";

export const WARD_STATION_LIMIT = 2000;

const BUCKET_CLASS: Record<Bucket, string> = {
  verified: "bg-success text-white",
  review: "bg-info/25 text-foreground",
  attention: "bg-warning text-white",
  silent:
    "text-muted-foreground ring-1 ring-warning bg-[repeating-linear-gradient(45deg,color-mix(in_oklch,var(--muted-foreground)_30%,transparent)_0_2px,transparent_2px_5px)]",
  unstaffed: "bg-muted text-muted-foreground ring-1 ring-inset ring-muted-foreground/35",
};

type Load =
  { status: "loading" } | { status: "error"; message: string } | ({ status: "done" } & MapStations);

/** The stations of one ward as small cells, grouped by registration centre. */
export function WardStationGrid({
  campaignId,
  ward,
  race,
  onClose,
}: {
  campaignId: string;
  ward: CoverageArea;
  race: string | undefined;
  onClose: () => void;
}) {
  const [load, setLoad] = useState<Load>({ status: "loading" });
  const [attempt, setAttempt] = useState(0);
  const retry = useCallback(() => setAttempt((n) => n + 1), []);
  useEffect(() => {
    let live = true;
    setLoad({ status: "loading" });
    fetchMapStations(campaignId, { ward_id: ward.area_id, race, limit: WARD_STATION_LIMIT }).then(
      (result) => live && setLoad({ status: "done", ...result }),
      (error: unknown) =>
        live &&
        setLoad({
          status: "error",
          message: error instanceof Error ? error.message : "Failed to fetch map stations",
        }),
    );
    return () => {
      live = false;
    };
  }, [campaignId, ward.area_id, race, attempt]);

  let body;
  if (load.status === "loading") body = <div className="h-[220px]" aria-busy="true" />;
  else if (load.status === "error") body = <ErrorPanel message={load.message} onRetry={retry} />;
  else if (load.stations.length === 0)
    body = (
      <p className="py-6 text-center text-sm text-muted-foreground">
        No polling stations in scope for {ward.name}.
      </p>
    );
  else {
    const groups = groupByCentre(load.stations);
    const counts = bucketCounts(load.stations);
    body = (
      <div className="flex flex-col gap-3">
        <p className="text-sm">
          {load.stations.length} stations across {groups.length} centres in {ward.name}
        </p>
        <ul
          className="flex flex-wrap gap-3 text-xs text-muted-foreground"
          aria-label="Station states"
        >
          {BUCKET_ORDER.map((bucket) => (
            <li key={bucket} className="inline-flex items-center gap-1.5">
              <span
                aria-hidden
                className={cx("inline-block size-3 rounded-sm", BUCKET_CLASS[bucket])}
              />
              {BUCKETS[bucket].label} <span className="font-mono">{counts[bucket]}</span>
            </li>
          ))}
        </ul>
        {load.truncated && (
          <p role="status" className="text-sm font-medium text-warning">
            Showing the first {load.stations.length} stations only - this ward has more.
          </p>
        )}
        <div className="flex max-h-[480px] flex-col gap-1.5 overflow-auto">
          {groups.map((group) => (
            <div key={group.key} className="flex items-start gap-3 border-t border-border pt-1.5">
              <div className="w-48 shrink-0 text-sm">
                <p className="truncate font-medium" title={group.name}>
                  {group.name}
                </p>
                <p className="font-mono text-xs text-muted-foreground">
                  {group.stations.length - group.silent}/{group.stations.length}
                </p>
              </div>
              <div className="flex flex-wrap gap-1">
                {group.stations.map((station) => {
                  const info = BUCKETS[bucketOf(station)];
                  return (
                    <span
                      key={station.station_id}
                      data-testid={`station-cell-${station.station_id}`}
                      title={`${station.station_name} (${station.station_code}) - ${info.label}: ${info.hint}`}
                      className={cx(
                        "inline-flex h-6 w-7 items-center justify-center rounded-sm font-mono text-[10px]",
                        BUCKET_CLASS[info.bucket],
                      )}
                    >
                      {station.station_code.slice(-2)}
                    </span>
                  );
                })}
              </div>
            </div>
          ))}
        </div>
      </div>
    );
  }
  return (
    <Card
      title={`Stations in ${ward.name}`}
      caption="Ward stations"
      actions={
        <Button variant="outline" size="sm" onClick={onClose}>
          <X className="size-3.5" aria-hidden />
          Close
        </Button>
      }
    >
      <p className="-mt-2 text-sm text-muted-foreground">
        Grouped by registration centre - one venue, several streams, each filing its own form.
      </p>
      {body}
    </Card>
  );
}
