import { RefreshCw } from "lucide-react";
import { useState } from "react";
import { Button, PageHeader, TabStrip, cx, useNow } from "../../shared";
import { BreakdownCard } from "./BreakdownCard";
import { IncidentRow } from "./IncidentRow";
import {
  SEVERITIES,
  SEVERITY_INFO,
  STATUS_TABS,
  tabLabel,
  type Severity,
  type StatusCounts,
  type StatusTab,
} from "./records";
import { useIncidents } from "./useIncidents";

const AGE_TICK_MS = 30_000;
const PLACEHOLDER_ROWS = 4;

function StatusTabs({
  tab,
  counts,
  onChange,
}: {
  tab: StatusTab;
  counts: StatusCounts;
  onChange: (tab: StatusTab) => void;
}) {
  return (
    <TabStrip
      label="Incident status"
      options={STATUS_TABS.map((option) => {
        const count = option === "all" ? 0 : (counts[option] ?? 0);
        return { value: option, label: tabLabel(option), count: count > 0 ? count : undefined };
      })}
      value={tab}
      onChange={onChange}
    />
  );
}

function EmptyList({ tab }: { tab: StatusTab }) {
  return (
    <div className="flex flex-col items-center gap-1 rounded-lg border border-dashed border-border p-10 text-center">
      <p className="text-sm font-medium">
        {tab === "all"
          ? "No incidents reported"
          : `No ${tabLabel(tab).toLowerCase()} incidents reported`}
      </p>
      <p className="text-sm text-muted-foreground">
        {tab === "open"
          ? "Agents have not flagged anything that needs attention. Reports from the field land here."
          : "Nothing matches the current filters."}
      </p>
    </div>
  );
}

/** The duty officer's list of field incidents, charted and triaged in place. */
export function IncidentsScreen({
  campaignId,
  canTriage,
}: {
  campaignId: string;
  canTriage: boolean;
}) {
  const state = useIncidents(campaignId);
  const [severity, setSeverity] = useState<Severity | "">("");
  const now = useNow(AGE_TICK_MS);
  // A reload keeps the tab's list in view; placeholders stand in until a tab has its own.
  const waiting = state.loading && state.listTab !== state.tab;
  const shown =
    severity === ""
      ? state.incidents
      : state.incidents.filter((incident) => incident.severity === severity);

  return (
    <div className="flex flex-col gap-4">
      <PageHeader
        title="Incidents"
        description="Field reports from polling-station agents - intimidation, delays, and irregularities. Triage each one to a clear status so nothing is lost on election day."
        actions={
          <Button
            variant="outline"
            size="sm"
            onClick={() => void state.refresh()}
            disabled={state.loading}
          >
            <RefreshCw className={cx("size-3.5", state.loading && "animate-spin")} aria-hidden />
            {state.loading ? "Loading…" : "Refresh"}
          </Button>
        }
      />
      <div className="flex flex-wrap items-center justify-between gap-2">
        <StatusTabs tab={state.tab} counts={state.statusCounts} onChange={state.setTab} />
        <select
          aria-label="Filter by severity"
          value={severity}
          onChange={(event) => setSeverity(event.target.value as Severity | "")}
          className="h-8 rounded-md border border-border bg-card px-2 text-sm"
        >
          <option value="">All severities</option>
          {SEVERITIES.map((value) => (
            <option key={value} value={value}>
              {SEVERITY_INFO[value].label}
            </option>
          ))}
        </select>
      </div>
      {state.success && (
        <div
          role="status"
          className="rounded-md border border-success/40 bg-success-soft px-3 py-2 text-sm break-words text-success-soft-foreground [unicode-bidi:isolate]"
        >
          {state.success}
        </div>
      )}
      {state.error && (
        <div
          role="alert"
          className="rounded-md border border-destructive/40 bg-destructive/5 px-3 py-2 text-sm break-words text-destructive"
        >
          {state.error}
        </div>
      )}
      {!waiting && state.incidents.length > 0 && (
        <BreakdownCard campaignId={campaignId} incidents={state.incidents} />
      )}
      {waiting ? (
        <ul aria-busy="true" aria-label="Loading incidents" className="flex flex-col gap-3">
          {Array.from({ length: PLACEHOLDER_ROWS }, (_, index) => (
            <li key={index} className="h-28 animate-pulse rounded-lg bg-muted" />
          ))}
        </ul>
      ) : shown.length === 0 ? (
        <EmptyList tab={state.tab} />
      ) : (
        <ul aria-label="Incidents" className="flex flex-col gap-3">
          {shown.map((incident) => (
            <IncidentRow
              key={incident.id}
              incident={incident}
              busy={state.busyId === incident.id}
              canTriage={canTriage}
              now={now}
              onTriage={(choice) => void state.triage(incident, choice)}
            />
          ))}
        </ul>
      )}
    </div>
  );
}
