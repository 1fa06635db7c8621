// Loading the register: the campaign, agents, stations and assignments at
// once, again on every change of the search or the race. A newer load
// abandons the reads of the older one and an answer that still arrives late
// is dropped, so fast typing never shows the stations of an older search.
// Answers are drawn as a transition, which typing interrupts.
import { startTransition, useCallback, useEffect, useRef, useState } from "react";
import type { Agent, Assignment, Station, StationsCampaign } from "./records";
import { getStationsCampaign, listAgents, listAssignments, listStations } from "./stationsApi";

export interface StationRegister {
  campaign: StationsCampaign | null;
  agents: Agent[];
  stations: Station[];
  assignments: Assignment[];
  campaignUnassigned: number;
  loading: boolean;
  error: string;
  setError: (message: string) => void;
  /** Loads everything again with the current search and race. */
  reload: () => Promise<void>;
}

function messageOf(failure: unknown, fallback: string): string {
  return failure instanceof Error && failure.message ? failure.message : fallback;
}

export function useStationRegister(campaignId: string, q: string, race: string): StationRegister {
  const [campaign, setCampaign] = useState<StationsCampaign | null>(null);
  const [agents, setAgents] = useState<Agent[]>([]);
  const [stations, setStations] = useState<Station[]>([]);
  const [assignments, setAssignments] = useState<Assignment[]>([]);
  const [campaignUnassigned, setCampaignUnassigned] = useState(0);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState("");
  const latest = useRef(0);
  const inFlight = useRef<AbortController | null>(null);

  const reload = useCallback(async () => {
    const ticket = ++latest.current;
    const current = () => ticket === latest.current;
    inFlight.current?.abort();
    const controller = new AbortController();
    inFlight.current = controller;
    const { signal } = controller;
    setLoading(true);
    const campaignRead = getStationsCampaign(campaignId, { signal }).then(
      (record) => record,
      () => null,
    );
    try {
      const [agentList, stationList, assignmentList] = await Promise.all([
        listAgents(campaignId, { signal }),
        listStations(
          campaignId,
          { q: q === "" ? undefined : q, race: race || undefined },
          { signal },
        ),
        listAssignments(campaignId, { signal }),
      ]);
      const record = await campaignRead;
      if (!current()) return;
      startTransition(() => {
        setCampaign(record);
        setAgents(agentList);
        setStations(stationList);
        setAssignments(assignmentList.assignments);
        setCampaignUnassigned(assignmentList.unassignedStations);
        setError("");
        setLoading(false);
      });
    } catch (failure) {
      const record = await campaignRead;
      if (!current()) return;
      setCampaign(record);
      setError(messageOf(failure, "Failed to load stations"));
      setLoading(false);
    }
  }, [campaignId, q, race]);

  useEffect(() => {
    void reload();
  }, [reload]);

  useEffect(
    () => () => {
      latest.current += 1;
      inFlight.current?.abort();
    },
    [],
  );

  return {
    campaign,
    agents,
    stations,
    assignments,
    campaignUnassigned,
    loading,
    error,
    setError,
    reload,
  };
}
