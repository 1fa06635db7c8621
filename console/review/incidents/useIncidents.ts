// The incidents screen's state: the loaded list of the status tab with its
// counts, and triage changes shown at once and put back when refused.
import { useCallback, useEffect, useRef, useState } from "react";
import { listIncidents, updateIncident, type IncidentChange } from "./incidentsApi";
import {
  SEVERITY_INFO,
  STATUS_INFO,
  type Incident,
  type IncidentStatus,
  type Severity,
  type StatusCounts,
  type StatusTab,
} from "./records";

export const LOAD_FAILED = "Failed to load incidents";
export const UPDATE_FAILED = "Failed to update incident";
export const NO_PERMISSION = "You do not have permission to triage incidents on this campaign.";

export interface TriageChoice {
  status?: IncidentStatus;
  severity?: Severity;
}

function messageOf(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

function statusOf(error: unknown): number | undefined {
  return error instanceof Error && "status" in error && typeof error.status === "number"
    ? error.status
    : undefined;
}

export function useIncidents(campaignId: string) {
  const [tab, setTab] = useState<StatusTab>("open");
  const [incidents, setIncidents] = useState<Incident[]>([]);
  const [statusCounts, setStatusCounts] = useState<StatusCounts>({});
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [busyId, setBusyId] = useState<string | null>(null);
  // The tab the loaded list belongs to (null before the first load).
  const [listTab, setListTab] = useState<StatusTab | null>(null);

  // What an update starts from and what it reloads: always the latest.
  const listRef = useRef<Incident[]>(incidents);
  const tabRef = useRef(tab);
  tabRef.current = tab;
  const loadSerial = useRef(0);

  const replace = useCallback((next: Incident[]) => {
    listRef.current = next;
    setIncidents(next);
  }, []);

  const load = useCallback(async () => {
    const serial = ++loadSerial.current;
    setLoading(true);
    setError(null);
    try {
      const list = await listIncidents(campaignId, tab === "all" ? [] : [tab]);
      if (serial !== loadSerial.current) return; // a newer load replaced this one
      replace(list.incidents);
      setStatusCounts(list.statusCounts);
      setListTab(tab);
    } catch (failure) {
      if (serial === loadSerial.current) setError(messageOf(failure, LOAD_FAILED));
    } finally {
      if (serial === loadSerial.current) setLoading(false);
    }
  }, [campaignId, tab, replace]);

  const loadRef = useRef(load);
  loadRef.current = load;

  useEffect(() => {
    void load();
  }, [load]);

  const triage = useCallback(
    async (incident: Incident, choice: TriageChoice) => {
      const status = choice.status ?? incident.status;
      const severity = choice.severity ?? incident.severity;
      if (status === incident.status && severity === incident.severity) return;
      setBusyId(incident.id);
      setError(null);
      setSuccess(null);
      const kept = listRef.current;
      replace(kept.map((item) => (item.id === incident.id ? { ...item, status, severity } : item)));
      const change: IncidentChange =
        severity === incident.severity ? { status } : { status, severity };
      try {
        await updateIncident(campaignId, incident.id, change);
        setSuccess(
          status !== incident.status
            ? `Marked “${incident.title}” as ${STATUS_INFO[status].label.toLowerCase()}.`
            : `Severity set to ${SEVERITY_INFO[severity].label.toLowerCase()}.`,
        );
        const shownTab = tabRef.current;
        if (shownTab !== "all" && status !== shownTab) {
          replace(listRef.current.filter((item) => item.id !== incident.id));
        }
        void loadRef.current();
      } catch (failure) {
        replace(kept);
        setError(statusOf(failure) === 403 ? NO_PERMISSION : messageOf(failure, UPDATE_FAILED));
      } finally {
        setBusyId(null);
      }
    },
    [campaignId, replace],
  );

  return {
    tab,
    setTab,
    listTab,
    incidents,
    statusCounts,
    loading,
    error,
    success,
    busyId,
    refresh: load,
    triage,
  };
}
