import { Search } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Link } from "react-router";
import { apiFetch } from "../api";
import { ExportMenu, HelpLink, PageHeader, formatCount } from "../shared";
import type { ExportEntry } from "../shared";
import { AgentPicker, agentRosterPath } from "./AgentPicker";
import { AttentionPanel } from "./AttentionPanel";
import {
  centreChips,
  savedStationsKey,
  selectionFromKey,
  stationIdsToSave,
  toggleCentre,
  toggleStation,
  workloadRanking,
} from "./assignmentEditing";
import type { CentreGroup } from "./assignmentEditing";
import { CentreChips } from "./CentreChips";
import { campaignScope, centreWord, stationFigures } from "./figures";
import type { RaceOption, Station, SupervisorAction } from "./records";
import { SaveBar } from "./SaveBar";
import { StationTable } from "./StationTable";
import { StationTiles } from "./StationTiles";
import {
  listRaceOptions,
  replaceAgentStations,
  resolveStation,
  stationsExportPath,
} from "./stationsApi";
import { useStationRegister } from "./useStationRegister";
import { WIDE_PICKER_QUERY, useMediaQuery } from "./useWideWindow";

export interface StationsScreenProps {
  campaignId: string;
  /** Whether the user holds a campaign capability. */
  can: (capability: string) => boolean;
}

function failureText(failure: unknown, fallback: string): string {
  return failure instanceof Error && failure.message ? failure.message : fallback;
}

function useRaceOptions(campaignId: string): RaceOption[] {
  const [races, setRaces] = useState<RaceOption[]>([]);
  useEffect(() => {
    let open = true;
    listRaceOptions(campaignId).then(
      (list) => open && setRaces(list),
      () => undefined,
    );
    return () => {
      open = false;
    };
  }, [campaignId]);
  return races;
}

/** The polling-station register with coverage, and for managers the assignment tools. */
export function StationsScreen({ campaignId, can }: StationsScreenProps) {
  const manager = can("agents.manage");
  const [search, setSearch] = useState("");
  const races = useRaceOptions(campaignId);
  const [chosenRace, setChosenRace] = useState("");
  const race = races.length > 1 ? chosenRace || races[0].id : "";
  const register = useStationRegister(campaignId, search, race);
  const {
    campaign,
    agents,
    stations,
    assignments,
    campaignUnassigned,
    loading,
    error,
    setError,
    reload,
  } = register;

  const [agentId, setAgentId] = useState("");
  const [selection, setSelection] = useState<Set<number>>(() => new Set());
  const [saving, setSaving] = useState(false);
  const [busyStationId, setBusyStationId] = useState<number | null>(null);
  const wide = useMediaQuery(WIDE_PICKER_QUERY);

  const selectedAgent = useMemo(
    () => agents.find((a) => a.id === agentId) ?? null,
    [agents, agentId],
  );
  // The working selection follows the chosen agent and, after that, only a
  // change of that agent's saved stations on the server: the agents list is
  // read again on every keystroke in the search, and unsaved ticks must live.
  const savedKey = savedStationsKey(selectedAgent);
  useEffect(() => {
    setSelection(selectionFromKey(savedKey));
  }, [agentId, savedKey]);

  const figures = useMemo(() => stationFigures(stations, assignments), [stations, assignments]);
  const ranking = useMemo(() => workloadRanking(agents), [agents]);
  const chips = useMemo(() => (agentId ? centreChips(stations, agentId) : []), [stations, agentId]);
  const scope = campaignScope(campaign);
  const editing = manager && agentId !== "";

  const save = async () => {
    setSaving(true);
    setError("");
    try {
      await replaceAgentStations(campaignId, agentId, stationIdsToSave(selection));
      await reload();
    } catch (failure) {
      setError(failureText(failure, "Failed to assign"));
    } finally {
      setSaving(false);
    }
  };

  // The supervisor actions keep one identity while typing, so the table is not redrawn for them.
  const reloadLatest = useRef(reload);
  useEffect(() => {
    reloadLatest.current = reload;
  }, [reload]);
  const act = useCallback(
    async (station: Station, action: SupervisorAction) => {
      setBusyStationId(station.station_id);
      try {
        await resolveStation(campaignId, station.station_id, action);
        await reloadLatest.current();
      } catch (failure) {
        setError(failureText(failure, "Failed to resolve station"));
      } finally {
        setBusyStationId(null);
      }
    },
    [campaignId, setError],
  );
  const onSupervisorAction = useMemo(
    () =>
      manager
        ? (station: Station, action: SupervisorAction) => void act(station, action)
        : undefined,
    [manager, act],
  );
  const onToggle = useCallback(
    (station: Station) => setSelection((current) => toggleStation(current, station, agentId)),
    [agentId],
  );

  const exportEntries: ExportEntry[] = [
    {
      kind: "download",
      label: "Stations CSV",
      hint: "The station register with assignments",
      path: stationsExportPath(campaignId, search),
      fileName: "stations.csv",
    },
    { kind: "copy-link" },
  ];

  return (
    <div className="flex flex-col gap-4 px-4 pt-5 pb-6 lg:px-6">
      <PageHeader
        title="Station coverage"
        description={
          <>
            {campaign?.name ?? "Campaign workspace"}
            {scope && ` · ${scope.label}`}
            {
              " · assign polling stations to field agents and close coverage gaps before submissions open. "
            }
            <span
              data-testid="stations-open-count"
              className={
                campaignUnassigned > 0 ? "font-medium text-warning" : "font-medium text-success"
              }
            >
              {formatCount(campaignUnassigned)} unassigned stations
            </span>
            {scope &&
              ` Stations shown here are derived from the campaign scope: ${scope.description}.`}
          </>
        }
        actions={
          <>
            {races.length > 1 && (
              <label className="flex items-center gap-2 text-sm">
                Race
                <select
                  value={race}
                  onChange={(event) => setChosenRace(event.target.value)}
                  className="h-8 rounded-md border border-input bg-background px-2 text-sm"
                >
                  {races.map((option) => (
                    <option key={option.id} value={option.id}>
                      {option.label}
                    </option>
                  ))}
                </select>
              </label>
            )}
            <HelpLink slug="assigning-agents-to-stations" label="How station assignment works" />
            <ExportMenu
              entries={exportEntries}
              fetchFile={(path) => apiFetch(path)}
              can={can}
              note={search !== "" ? "Current search applies" : undefined}
            />
            <Link
              to={agentRosterPath(campaignId)}
              className="inline-flex h-8 items-center rounded-md border border-border bg-card px-3 text-xs font-medium hover:bg-accent-soft"
            >
              Agent roster
            </Link>
          </>
        }
      />

      <StationTiles
        figures={figures}
        campaignStationCount={campaign?.station_count}
        campaignUnassigned={campaignUnassigned}
      />

      {manager && (
        <AttentionPanel
          campaignUnassigned={campaignUnassigned}
          ranking={ranking}
          selectedAgent={selectedAgent}
          selectionSize={selection.size}
        />
      )}

      {error && (
        <div
          role="alert"
          className="rounded-lg border border-destructive/40 bg-destructive/5 px-4 py-3 text-sm text-destructive"
        >
          {error}
        </div>
      )}

      <div
        className={
          manager && wide
            ? "grid grid-cols-[300px_minmax(0,1fr)] items-start gap-4"
            : "flex flex-col gap-4"
        }
      >
        {manager && (
          <AgentPicker
            campaignId={campaignId}
            agents={agents}
            selectedId={agentId}
            onSelect={setAgentId}
            wide={wide}
          />
        )}
        <section aria-labelledby="stations-register" className="flex min-w-0 flex-col gap-3">
          <div className="flex flex-wrap items-center gap-3">
            <h2 id="stations-register" className="text-base font-semibold">
              Polling stations
            </h2>
            <label className="relative ml-auto w-full max-w-xs">
              <span className="sr-only">Search stations</span>
              <Search
                className="pointer-events-none absolute top-2.5 left-2.5 size-4 text-muted-foreground"
                aria-hidden
              />
              <input
                type="search"
                value={search}
                placeholder="Search stations..."
                onChange={(event) => setSearch(event.target.value)}
                className="h-9 w-full rounded-md border border-input bg-background pr-2 pl-8 text-sm"
              />
            </label>
          </div>
          {editing && (
            <CentreChips
              chips={chips}
              selection={selection}
              centreWord={centreWord(campaign)}
              onToggle={(group: CentreGroup) =>
                setSelection((current) => toggleCentre(current, group))
              }
            />
          )}
          {loading ? (
            <div
              role="status"
              className="rounded-lg border border-border bg-card px-4 py-10 text-center"
            >
              <p className="text-sm font-medium">Loading station register</p>
              <p className="mt-1 text-xs text-muted-foreground">
                Fetching campaign stations, agent assignments, and coverage gaps.
              </p>
            </div>
          ) : (
            <StationTable
              stations={stations}
              searching={search !== ""}
              agentId={editing ? agentId : ""}
              selection={selection}
              onToggle={onToggle}
              onSupervisorAction={onSupervisorAction}
              busyStationId={busyStationId}
            />
          )}
        </section>
      </div>

      {editing && (
        <SaveBar
          selectionSize={selection.size}
          agentName={selectedAgent?.name}
          saving={saving}
          onSave={() => void save()}
        />
      )}
    </div>
  );
}
