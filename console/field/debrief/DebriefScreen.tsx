import { Info, Lock } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import type { ReactNode } from "react";
import { useParams } from "react-router";
import {
  EmptyPanel,
  ErrorPanel,
  PageHeader,
  StatusBadge,
  ViewSwitcher,
  formatPercent,
  useChartView,
} from "../../shared";
import type { ViewOption } from "../../shared";
import type { DebriefReport } from "./debriefReport";
import {
  coverageNote,
  debriefCount,
  debriefPercent,
  fetchDebrief,
  isEmptyReport,
} from "./debriefReport";
import { PointsChange } from "./PointsChange";
import { WardDeltaChart } from "./WardDeltaChart";
import { WardTable } from "./WardTable";

type WardView = "diverging" | "table";
const WARD_VIEWS: readonly WardView[] = ["diverging", "table"];
const WARD_VIEW_OPTIONS: readonly ViewOption<WardView>[] = [
  { value: "diverging", label: "vs baseline" },
  { value: "table", label: "Table" },
];

interface LoadState {
  report: DebriefReport | null;
  loading: boolean;
  failed: boolean;
}

/** Loads the report on opening, on another campaign and on `reload`; the newest request wins. */
function useDebriefReport(campaignId: string) {
  const [state, setState] = useState<LoadState>({ report: null, loading: true, failed: false });
  const latest = useRef(0);
  const load = useCallback(() => {
    const request = ++latest.current;
    setState((previous) => ({ ...previous, loading: true, failed: false }));
    fetchDebrief(campaignId).then(
      (report) => {
        if (request === latest.current) setState({ report, loading: false, failed: false });
      },
      () => {
        if (request === latest.current) setState({ report: null, loading: false, failed: true });
      },
    );
  }, [campaignId]);
  useEffect(() => {
    load();
    return () => {
      latest.current += 1;
    };
  }, [load]);
  return { ...state, reload: load };
}

function FigureCard({ label, value, note }: { label: string; value: ReactNode; note: ReactNode }) {
  return (
    <div className="flex min-w-0 flex-col gap-1 rounded-lg border border-border bg-card p-4 text-card-foreground">
      <p className="text-xs font-medium text-muted-foreground">{label}</p>
      <p className="font-mono text-2xl font-semibold tabular-nums">{value}</p>
      <div className="text-xs text-muted-foreground">{note}</div>
    </div>
  );
}

function TurnoutNote({ report }: { report: DebriefReport }) {
  if (!report.has_baseline) return <>No previous election attached</>;
  return (
    <span className="inline-flex flex-wrap items-center gap-1">
      <PointsChange delta={report.turnout_delta_points} />
      vs {formatPercent(report.baseline_turnout_pct ?? 0)} last time
    </span>
  );
}

function ReportBody({ report, campaignId }: { report: DebriefReport; campaignId: string }) {
  const [chosenView, setView] = useChartView<WardView>(
    `${campaignId}.debrief.warddelta`,
    WARD_VIEWS,
    "diverging",
  );
  const hasBaseline = Boolean(report.has_baseline);
  const view: WardView = hasBaseline ? chosenView : "table";
  const wards = report.wards ?? [];
  const reported = report.stations_reported ?? 0;
  const total = report.stations_total ?? 0;
  const notes = report.notes ?? [];
  return (
    <div className="flex flex-col gap-4">
      <div>
        {report.snapshot ? (
          <StatusBadge tone="success">
            <Lock className="size-3" aria-hidden />
            Final - frozen when the election closed
          </StatusBadge>
        ) : (
          <StatusBadge tone="info">Provisional - still updating</StatusBadge>
        )}
      </div>
      {notes.length > 0 && (
        <div className="flex gap-2 rounded-lg border border-info/40 bg-info-soft p-3 text-sm text-info-soft-foreground">
          <Info className="mt-0.5 size-4 shrink-0" aria-hidden />
          <ul className="list-disc pl-4">
            {notes.map((note, index) => (
              <li key={index}>{note}</li>
            ))}
          </ul>
        </div>
      )}
      <div className="grid grid-cols-2 gap-3 xl:grid-cols-4">
        <FigureCard
          label="Turnout"
          value={debriefPercent(report.turnout_pct)}
          note={<TurnoutNote report={report} />}
        />
        <FigureCard
          label="Votes counted"
          value={debriefCount(report.total_votes)}
          note={`of ${debriefCount(report.registered_voters)} registered`}
        />
        <FigureCard
          label="Stations reported"
          value={`${debriefCount(reported)} / ${debriefCount(total)}`}
          note={coverageNote(reported, total)}
        />
        <FigureCard
          label="Agents"
          value={debriefCount(report.agents_deployed)}
          note="on the roster"
        />
      </div>
      <section
        aria-label="By ward"
        className="flex min-w-0 flex-col gap-3 rounded-lg border border-border bg-card p-4 text-card-foreground"
      >
        <div className="flex flex-wrap items-start justify-between gap-2">
          <div className="min-w-0">
            <h2 className="text-base font-semibold tracking-tight">By ward</h2>
            <p className="max-w-2xl text-sm text-muted-foreground">
              Wards flagged as under-delivered had real effort behind them and still came in below
              what they did last time - a prompt to ask why, not a verdict.
            </p>
          </div>
          {hasBaseline && (
            <ViewSwitcher
              views={WARD_VIEW_OPTIONS}
              value={view}
              onChange={setView}
              label="Ward results view"
            />
          )}
        </div>
        {view === "diverging" ? (
          <WardDeltaChart wards={wards} />
        ) : (
          <WardTable wards={wards} showSupporters={report.support_status_collected !== false} />
        )}
      </section>
    </div>
  );
}

/** After election day: the verified results next to what the campaign did. */
export function DebriefScreen() {
  const { campaignId = "" } = useParams();
  const { report, loading, failed, reload } = useDebriefReport(campaignId);
  let body: ReactNode;
  if (loading) {
    body = (
      <div
        data-testid="debrief-loading"
        className="h-[300px] rounded-lg border border-border bg-card"
      />
    );
  } else if (failed) {
    body = <ErrorPanel onRetry={reload} />;
  } else if (!report || isEmptyReport(report)) {
    body = (
      <EmptyPanel>
        Once your agents have submitted results and those results are verified, this page compares
        them against what your campaign did.
      </EmptyPanel>
    );
  } else {
    body = <ReportBody report={report} campaignId={campaignId} />;
  }
  return (
    <div className="flex flex-col gap-4 px-4 pt-5 pb-6 lg:px-6">
      <PageHeader
        title="Debrief"
        description="What happened on election day, next to what your campaign did. Use it to decide where to concentrate next time."
        updatedAt={report?.generated_at}
        onRefresh={reload}
        refreshing={loading}
      />
      {body}
    </div>
  );
}
