import { RefreshCw } from "lucide-react";
import { useMemo, useState } from "react";
import { Link, useNavigate } from "react-router";
import {
  Button,
  DataTable,
  ErrorPanel,
  PageHeader,
  StatusBadge,
  TabStrip,
  cx,
  formatCount,
  useNow,
  type DataTableColumn,
} from "../../shared";
import { ocrStatusInfo, type OcrResult } from "../ocr";
import {
  STATE_TABS,
  captureAge,
  confidenceCell,
  filterResults,
  stateCounts,
  stationLookup,
  type StateTab,
  type StationLookup,
} from "./submissionRows";
import { useSubmissions } from "./useSubmissions";
import { VolumeCard } from "./VolumeCard";

const AGE_TICK_MS = 30_000;
const PAGE_SIZE = 12;

const confidenceClass = {
  success: "font-semibold text-success",
  plain: "",
  warning: "font-semibold text-warning",
} as const;

function chainPath(campaignId: string, ocrId: string): string {
  return `/campaigns/${encodeURIComponent(campaignId)}/chain/${encodeURIComponent(ocrId)}`;
}

function Tiles({
  total,
  received,
  counts,
}: {
  total: number;
  received: number;
  counts: ReturnType<typeof stateCounts>;
}) {
  const small = [
    { label: "Confirmed", value: counts.confirmed, tone: "text-success" },
    { label: "Needs review", value: counts.manual_review, tone: "text-warning" },
    { label: "Rejected", value: counts.failed, tone: "text-destructive" },
  ];
  return (
    <section aria-label="Submission counts" className="grid grid-cols-2 gap-3 lg:grid-cols-5">
      <div
        data-testid="submission-tile"
        className="col-span-2 rounded-lg border border-border bg-card p-4 text-card-foreground"
      >
        <p className="text-xs font-medium text-muted-foreground">Total submissions</p>
        <p className="mt-1 text-3xl font-semibold tabular-nums">{formatCount(total)}</p>
        {received < total && (
          <p className="mt-1 text-xs text-muted-foreground">
            Showing latest {formatCount(received)}
          </p>
        )}
      </div>
      {small.map((tile) => (
        <div
          key={tile.label}
          data-testid="submission-tile"
          className="rounded-lg border border-border bg-card p-4 text-card-foreground"
        >
          <p className="text-xs font-medium text-muted-foreground">{tile.label}</p>
          <p className={cx("mt-1 text-2xl font-semibold tabular-nums", tile.tone)}>
            {formatCount(tile.value)}
          </p>
        </div>
      ))}
    </section>
  );
}

function StateTabs({
  tab,
  onChange,
  total,
  counts,
}: {
  tab: StateTab;
  onChange: (tab: StateTab) => void;
  total: number;
  counts: ReturnType<typeof stateCounts>;
}) {
  return (
    <TabStrip
      label="Filter submissions"
      options={STATE_TABS.map((option) => ({
        value: option.value,
        label: option.label,
        count: formatCount(option.value === "all" ? total : counts[option.value]),
      }))}
      value={tab}
      onChange={onChange}
    />
  );
}

function useColumns(campaignId: string, lookup: StationLookup, now: number) {
  return useMemo<DataTableColumn<OcrResult>[]>(() => {
    const station = (result: OcrResult) => lookup.get(result.station_id);
    const code = (result: OcrResult) =>
      station(result)?.station_code || `Station #${result.station_id}`;
    return [
      {
        id: "station",
        header: "Station",
        cell: (result) => (
          <div className="flex flex-col">
            <span className="font-mono text-xs">
              <bdi>{code(result)}</bdi>
            </span>
            {station(result) && (
              <span className="text-xs text-muted-foreground">
                <bdi>{station(result)?.station_name}</bdi>
              </span>
            )}
          </div>
        ),
        sortValue: (result) => station(result)?.station_code || String(result.station_id),
      },
      {
        id: "ward",
        header: "Ward",
        cell: (result) => <bdi>{station(result)?.ward_name || "-"}</bdi>,
        sortValue: (result) => station(result)?.ward_name,
      },
      {
        id: "county",
        header: "County",
        cell: (result) => <bdi>{station(result)?.county_name || "-"}</bdi>,
        sortValue: (result) => station(result)?.county_name,
      },
      {
        id: "status",
        header: "Status",
        cell: (result) => {
          const info = ocrStatusInfo(result.status);
          return <StatusBadge tone={info.tone}>{info.label}</StatusBadge>;
        },
        sortValue: (result) => result.status,
      },
      {
        id: "confidence",
        header: "Confidence",
        align: "right",
        cell: (result) => {
          const cell = confidenceCell(result);
          return (
            <span
              data-tone={cell.tone}
              className={cx("font-mono tabular-nums", confidenceClass[cell.tone])}
            >
              {cell.text}
            </span>
          );
        },
        sortValue: (result) => result.confidence,
      },
      {
        id: "captured",
        header: "Captured",
        align: "right",
        cell: (result) => (
          <span className="text-xs text-muted-foreground">
            {captureAge(result.created_at, now)}
          </span>
        ),
        sortValue: (result) => Date.parse(result.created_at) || undefined,
      },
      {
        id: "chain",
        header: "",
        align: "right",
        cell: (result) => (
          <Link
            to={chainPath(campaignId, result.id)}
            aria-label={`View chain of custody for ${code(result)}`}
            className="text-xs text-primary underline-offset-4 hover:underline"
          >
            Chain
          </Link>
        ),
      },
    ];
  }, [campaignId, lookup, now]);
}

/** The register of every photographed results form of a campaign, with counts and volume. */
export function SubmissionsScreen({ campaignId }: { campaignId: string }) {
  const { state, reload } = useSubmissions(campaignId);
  const [tab, setTab] = useState<StateTab>("all");
  const [search, setSearch] = useState("");
  const navigate = useNavigate();
  const now = useNow(AGE_TICK_MS);

  const ready = state.kind === "ready" ? state : null;
  const lookup = useMemo(
    () => stationLookup(ready?.stations ?? [], ready?.results),
    [ready?.stations, ready?.results],
  );
  const counts = useMemo(() => stateCounts(ready?.results ?? []), [ready?.results]);
  const rows = useMemo(
    () => filterResults(ready?.results ?? [], tab, search, lookup),
    [ready?.results, tab, search, lookup],
  );
  const columns = useColumns(campaignId, lookup, now);

  return (
    <div className="flex flex-col gap-4 px-4 pt-5 pb-6 lg:px-6">
      <PageHeader
        title="Submissions"
        description="Every Form 34A captured, station by station."
        actions={
          <Button
            variant="outline"
            size="sm"
            onClick={() => void reload()}
            disabled={state.kind === "loading"}
          >
            <RefreshCw
              className={cx("size-3.5", state.kind === "loading" && "animate-spin")}
              aria-hidden
            />
            Refresh
          </Button>
        }
      />
      {state.kind === "loading" && (
        <div
          data-testid="submissions-loading"
          aria-busy="true"
          aria-label="Loading submissions"
          className="h-[420px] animate-pulse rounded-lg border border-border bg-card"
        />
      )}
      {state.kind === "error" && (
        <ErrorPanel
          message="Submissions could not be loaded. Retry in a moment."
          onRetry={() => void reload()}
        />
      )}
      {ready && (
        <>
          <Tiles total={ready.total} received={ready.results.length} counts={counts} />
          {ready.hours.length > 0 && <VolumeCard campaignId={campaignId} hours={ready.hours} />}
          <div className="flex flex-wrap items-center justify-between gap-2">
            <StateTabs tab={tab} onChange={setTab} total={ready.total} counts={counts} />
            <input
              type="search"
              value={search}
              onChange={(event) => setSearch(event.target.value)}
              placeholder="Search station or county"
              aria-label="Search submissions"
              className="h-8 w-64 rounded-md border border-border bg-card px-2 text-sm"
            />
          </div>
          <DataTable
            columns={columns}
            rows={rows}
            rowKey={(result) => result.id}
            pageSize={PAGE_SIZE}
            noun="submission"
            emptyText="No submissions match this filter."
            onRowActivate={(result) => void navigate(chainPath(campaignId, result.id))}
            caption="Submissions"
          />
        </>
      )}
    </div>
  );
}
