import { useCallback, useState } from "react";
import { isDemoCampaign } from "../../api";
import { Button, StatusBadge, TabStrip, cx, listAge } from "../../shared";
import {
  FilterSelect,
  FilteredCsvExport,
  Tile,
  failureText,
  useLoaded,
  type InboxTabProps,
} from "../inbox";
import { AlertPanel } from "./AlertPanel";
import {
  ALERT_LIST_LIMIT,
  acknowledgeAlert,
  alertsExportPath,
  getAnomalySummary,
  listAlerts,
  resolveAlert,
} from "./anomaliesApi";
import {
  ALERT_TYPES,
  SEVERITIES,
  loadErrorHeading,
  loadErrorText,
  severityInfo,
  statusOf,
  typeLabel,
  type AlertTab,
  type AnomalyAlert,
  type AnomalySummary,
} from "./records";

const STATUS_TABS: readonly { key: AlertTab; label: string }[] = [
  { key: "unresolved", label: "Unresolved" },
  { key: "resolved", label: "Resolved" },
  { key: "all", label: "All" },
];

const DOT: Record<string, string> = {
  error: "bg-destructive",
  warning: "bg-warning",
  neutral: "bg-muted-foreground",
};
const SEVERITY_FILTER = [
  { value: "", label: "All severities" },
  ...SEVERITIES.map(({ key, label }) => ({ value: key, label })),
];
const TYPE_FILTER = [
  { value: "", label: "All types" },
  ...ALERT_TYPES.map(({ key, label }) => ({ value: key, label })),
];

/** Nothing read, as before the first answer and after a failed read. */
const NO_ALERTS: [AnomalyAlert[], AnomalySummary | null] = [[], null];

/** The anomalies tab: the summary tiles, the filtered alert cards and the alert panel. */
export function AnomaliesView({ campaignId, can, onChanged }: InboxTabProps) {
  const [tab, setTab] = useState<AlertTab>("unresolved");
  const [severity, setSeverity] = useState("");
  const [type, setType] = useState("");
  const [actionError, setActionError] = useState<string | null>(null);
  const [opened, setOpened] = useState<AnomalyAlert | null>(null);
  const [notes, setNotes] = useState("");
  const [busy, setBusy] = useState(false);

  const read = useCallback(
    (): Promise<[AnomalyAlert[], AnomalySummary | null]> =>
      Promise.all([
        listAlerts(campaignId, {
          limit: ALERT_LIST_LIMIT,
          resolved: tab === "all" ? undefined : tab === "resolved",
          severity: severity || undefined,
          type: type || undefined,
        }),
        getAnomalySummary(campaignId),
      ]),
    [campaignId, tab, severity, type],
  );
  const {
    data: [alerts, summary],
    loading,
    error: loadError,
    load,
  } = useLoaded({
    read,
    initial: NO_ALERTS,
    clearOnFailure: true,
    describe: (failure) => {
      const message = failureText(failure, "Failed to load alerts");
      const status = statusOf(message);
      return { status, text: loadErrorText(status, message, isDemoCampaign(campaignId)) };
    },
  });

  const acknowledge = async (alert: AnomalyAlert) => {
    setBusy(true);
    try {
      await acknowledgeAlert(campaignId, alert.id);
      void load();
      onChanged();
      setOpened((current) => (current?.id === alert.id ? null : current));
    } catch (failure) {
      setActionError(failureText(failure, "Acknowledge failed"));
    } finally {
      setBusy(false);
    }
  };

  const resolve = async (alert: AnomalyAlert) => {
    if (!notes.trim()) {
      setActionError("Resolution notes required");
      return;
    }
    setBusy(true);
    try {
      await resolveAlert(campaignId, alert.id, notes);
      setNotes("");
      void load();
      onChanged();
      setOpened(null);
    } catch (failure) {
      setActionError(failureText(failure, "Resolve failed"));
    } finally {
      setBusy(false);
    }
  };

  const critical = summary
    ? (summary.by_severity.critical ?? 0) + (summary.by_severity.emergency ?? 0)
    : 0;
  const perSeverity = SEVERITIES.map(({ key, label }) => ({
    label,
    count: alerts.filter((alert) => alert.severity === key).length,
  }))
    .map(({ label, count }) => `${count} ${label}`)
    .join(", ");

  let body;
  if (loadError) {
    body = (
      <div
        role="alert"
        className="flex flex-col items-start gap-2 rounded-lg border border-destructive/40 bg-destructive/5 p-4"
      >
        <p className="text-sm font-semibold text-destructive">
          {loadErrorHeading(loadError.status)}
        </p>
        <p className="text-sm">{loadError.text}</p>
        <Button variant="outline" size="sm" disabled={loading} onClick={() => void load()}>
          {loading ? "Retrying…" : "Try again"}
        </Button>
      </div>
    );
  } else if (loading && alerts.length === 0) {
    body = (
      <div className="grid gap-2" aria-hidden>
        {[0, 1, 2, 3].map((i) => (
          <div key={i} className="h-20 animate-pulse rounded-lg bg-muted" />
        ))}
      </div>
    );
  } else if (alerts.length === 0) {
    body = (
      <div className="flex flex-col gap-1 rounded-lg border border-dashed border-border p-6 text-center text-sm">
        <p className="font-medium">
          {tab === "resolved"
            ? "No resolved alerts"
            : tab === "unresolved"
              ? "No unresolved alerts"
              : "No anomalies detected"}
        </p>
        <p className="text-muted-foreground">
          {tab === "unresolved"
            ? "Statistical checks are clean. Alerts appear here as submissions arrive."
            : "Alerts appear once anomaly detection flags a station or area."}
        </p>
      </div>
    );
  } else {
    body = (
      <ul aria-label="Anomaly alerts" className="grid gap-2">
        {alerts.map((alert) => {
          const info = severityInfo(alert.severity);
          return (
            <li key={alert.id}>
              <button
                type="button"
                data-testid={`alert-card-${alert.id}`}
                onClick={() => {
                  setNotes("");
                  setOpened(alert);
                }}
                className="flex w-full cursor-pointer flex-col gap-1 rounded-lg border border-border bg-card p-3 text-left text-sm hover:bg-muted/60"
              >
                <span className="sr-only">Open alert </span>
                <span className="flex flex-wrap items-center gap-2">
                  <span
                    aria-hidden
                    className={cx("size-2 rounded-full", DOT[info.tone] ?? DOT.neutral)}
                  />
                  <StatusBadge tone={info.tone}>{info.label}</StatusBadge>
                  <span className="text-xs text-muted-foreground">
                    {typeLabel(alert.alert_type)}
                  </span>
                  {alert.resolved ? (
                    <StatusBadge tone="success">Resolved</StatusBadge>
                  ) : (
                    alert.acknowledged_at && <StatusBadge tone="neutral">Acknowledged</StatusBadge>
                  )}
                </span>
                <span className="font-medium">{alert.title}</span>
                <span className="line-clamp-2 text-muted-foreground">{alert.description}</span>
                <span className="flex flex-wrap gap-x-3 text-xs text-muted-foreground">
                  {alert.station_id != null && <span>Station #{alert.station_id}</span>}
                  {alert.area_level && alert.area_id != null && (
                    <span>
                      {alert.area_level} #{alert.area_id}
                    </span>
                  )}
                  <span>Confidence {Math.round(alert.confidence * 100)}%</span>
                  <span>{listAge(alert.created_at)}</span>
                </span>
              </button>
            </li>
          );
        })}
      </ul>
    );
  }

  return (
    <div className="flex flex-col gap-4">
      {summary && (
        <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
          <Tile label="Total" value={summary.total} />
          <Tile
            label="Unresolved"
            value={summary.unresolved}
            note={
              summary.unresolved > 0 ? (
                <span className="text-warning">needs attention</span>
              ) : (
                <span className="text-muted-foreground">all clear</span>
              )
            }
          />
          <Tile
            label="Critical"
            value={critical}
            note={
              critical > 0 ? (
                <span className="text-destructive">unresolved critical</span>
              ) : (
                <span className="text-muted-foreground">none</span>
              )
            }
          />
          <Tile label="Warning" value={summary.by_severity.warning ?? 0} />
        </div>
      )}
      <div className="flex flex-wrap items-center justify-between gap-2">
        <TabStrip
          label="Alert status"
          options={STATUS_TABS.map(({ key, label }) => ({ value: key, label }))}
          value={tab}
          onChange={setTab}
        />
        <FilteredCsvExport
          label="Alerts CSV"
          hint="Alerts with severity, area and resolution"
          path={alertsExportPath(campaignId, tab, severity, type)}
          fileName="anomalies.csv"
          can={can}
        />
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <FilterSelect
          label="Filter by severity"
          value={severity}
          onChange={setSeverity}
          options={SEVERITY_FILTER}
        />
        <FilterSelect
          label="Filter by anomaly type"
          value={type}
          onChange={setType}
          options={TYPE_FILTER}
        />
        {(severity || type) && (
          <Button
            variant="ghost"
            size="sm"
            onClick={() => {
              setSeverity("");
              setType("");
            }}
          >
            Clear
          </Button>
        )}
        <span className="text-xs text-muted-foreground">
          {alerts.length} result{alerts.length === 1 ? "" : "s"}
        </span>
      </div>
      {actionError && (
        <div
          role="alert"
          className="flex items-center justify-between gap-2 rounded-md border border-destructive/40 bg-destructive/5 px-3 py-2 text-sm text-destructive"
        >
          {actionError}
          <button
            type="button"
            className="cursor-pointer text-xs underline"
            onClick={() => setActionError(null)}
          >
            dismiss
          </button>
        </div>
      )}
      {body}
      <p className="sr-only" aria-live="polite">
        Showing {alerts.length} alerts. {perSeverity}
      </p>
      {opened && (
        <AlertPanel
          alert={opened}
          notes={notes}
          onNotes={setNotes}
          busy={busy}
          onAcknowledge={() => void acknowledge(opened)}
          onResolve={() => void resolve(opened)}
          onClose={() => setOpened(null)}
        />
      )}
    </div>
  );
}
