// The managers' editing rules: workload ranking, what needs attention, the
// working selection of stations for one agent, and whole-centre chips.
import type { Agent, Station } from "./records";

export interface AgentWorkload {
  agent: Agent;
  /** Saved stations of the agent, inside and outside the current filter. */
  total: number;
}

/** Agents by saved station count, largest first; ties keep the list's order. */
export function workloadRanking(agents: readonly Agent[]): AgentWorkload[] {
  return agents
    .map((agent) => ({ agent, total: agent.assigned_stations?.length ?? 0 }))
    .sort((a, b) => b.total - a.total);
}

/** Bar width in percent of the heaviest load (0 when nobody has a station). */
export function workloadShare(total: number, heaviest: number): number {
  return heaviest > 0 ? (total / heaviest) * 100 : 0;
}

export const WORKLOAD_LIMIT = 12;

export interface AttentionLine {
  label: string;
  detail: string;
  value: string;
  urgent: boolean;
}

export function attentionLines(input: {
  campaignUnassigned: number;
  ranking: readonly AgentWorkload[];
  selectedAgent: Agent | null;
  selectionSize: number;
  formatCount: (value: number) => string;
}): AttentionLine[] {
  const { campaignUnassigned, ranking, selectedAgent, selectionSize, formatCount } = input;
  const heaviest = ranking[0];
  return [
    {
      label: "Close unassigned stations",
      detail:
        campaignUnassigned > 0
          ? "Pick an agent, filter stations, then save assignments."
          : "All campaign stations have an owner.",
      value: formatCount(campaignUnassigned),
      urgent: campaignUnassigned > 0,
    },
    {
      label: "Balance workload",
      detail: heaviest
        ? `${heaviest.agent.name} has the heaviest assignment.`
        : "Invite agents before assigning stations.",
      value: heaviest ? `${formatCount(heaviest.total)} max` : "0",
      urgent: (heaviest?.total ?? 0) > WORKLOAD_LIMIT,
    },
    {
      label: "Selected stations",
      detail: selectedAgent
        ? `Current station set for ${selectedAgent.name}.`
        : "Select an agent to edit their station set.",
      value: formatCount(selectionSize),
      urgent: selectedAgent !== null && selectionSize === 0,
    },
  ];
}

/** Whether the selected agent may add or remove the station. */
export function isSelectable(station: Station, agentId: string): boolean {
  return !station.assigned_agent_id || station.assigned_agent_id === agentId;
}

/** The selection after clicking a station; stations of other agents stay as they are. */
export function toggleStation(
  selection: ReadonlySet<number>,
  station: Station,
  agentId: string,
): Set<number> {
  const next = new Set(selection);
  if (!agentId || !isSelectable(station, agentId)) return next;
  if (next.has(station.station_id)) next.delete(station.station_id);
  else next.add(station.station_id);
  return next;
}

export interface CentreGroup {
  centreId: number;
  name: string;
  stationIds: number[];
  selectableIds: number[];
}

/** Listed stations grouped by registration centre, in the order centres first occur. */
export function centreGroups(stations: readonly Station[], agentId: string): CentreGroup[] {
  const groups = new Map<number, CentreGroup>();
  for (const station of stations) {
    const centreId = station.reg_centre_id;
    if (centreId === undefined || centreId === null) continue;
    let group = groups.get(centreId);
    if (!group) {
      group = { centreId, name: station.reg_centre_name ?? "", stationIds: [], selectableIds: [] };
      groups.set(centreId, group);
    }
    group.stationIds.push(station.station_id);
    if (isSelectable(station, agentId)) group.selectableIds.push(station.station_id);
  }
  return [...groups.values()];
}

/** Centres offered as chips: more than one station, at least one selectable. */
export function centreChips(stations: readonly Station[], agentId: string): CentreGroup[] {
  return centreGroups(stations, agentId).filter(
    (group) => group.stationIds.length > 1 && group.selectableIds.length > 0,
  );
}

export function isCentreSelected(group: CentreGroup, selection: ReadonlySet<number>): boolean {
  return group.selectableIds.length > 0 && group.selectableIds.every((id) => selection.has(id));
}

/** A chip click: all selected → remove them all; otherwise add the rest. */
export function toggleCentre(selection: ReadonlySet<number>, group: CentreGroup): Set<number> {
  const next = new Set(selection);
  if (isCentreSelected(group, selection)) group.selectableIds.forEach((id) => next.delete(id));
  else group.selectableIds.forEach((id) => next.add(id));
  return next;
}

/** The working selection as loaded from the agent's saved set. */
export function selectionFor(agent: Agent | null): Set<number> {
  return new Set(agent?.assigned_stations ?? []);
}

/**
 * The agent's saved set as one comparable text: the working selection is
 * loaded again only when this changes, so a reload of the agents list that
 * brings the same set back keeps the manager's unsaved ticks.
 */
export function savedStationsKey(agent: Agent | null): string {
  return stationIdsToSave(selectionFor(agent)).join(",");
}

/** The selection a saved-set key stands for. */
export function selectionFromKey(key: string): Set<number> {
  return new Set(key ? key.split(",").map(Number) : []);
}

/** The body's station list: the whole selection, in a stable order. */
export function stationIdsToSave(selection: ReadonlySet<number>): number[] {
  return [...selection].sort((a, b) => a - b);
}
