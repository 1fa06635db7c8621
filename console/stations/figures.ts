// The figures the stations screen derives from what it loaded: the four stat
// tiles and the campaign's scope line.
import type { StatusTone } from "../shared";
import type { Assignment, Station, StationsCampaign } from "./records";

export interface StationFigures {
  visibleStations: number;
  /** Whole percent of visible stations with an agent, rounded half up. */
  coverage: number;
  coverageTone: Extract<StatusTone, "success" | "warning">;
  savedAssignments: number;
  unassignedVisible: number;
  assignedVoters: number;
  visibleVoters: number;
}

export const COVERAGE_TARGET = 90;

export function stationFigures(
  stations: readonly Station[],
  assignments: readonly Assignment[],
): StationFigures {
  let assigned = 0;
  let assignedVoters = 0;
  let visibleVoters = 0;
  for (const station of stations) {
    const voters = Number.isFinite(station.registered_voters) ? station.registered_voters : 0;
    visibleVoters += voters;
    if (station.assigned_agent_id) {
      assigned += 1;
      assignedVoters += voters;
    }
  }
  // Half up in whole numbers: floor(100 a / n + 1/2) without floating-point error.
  const total = stations.length;
  const coverage = total > 0 ? Math.floor((200 * assigned + total) / (2 * total)) : 0;
  return {
    visibleStations: stations.length,
    coverage,
    coverageTone: coverage >= COVERAGE_TARGET ? "success" : "warning",
    savedAssignments: assignments.length,
    unassignedVisible: stations.length - assigned,
    assignedVoters,
    visibleVoters,
  };
}

export interface CampaignScope {
  label: string;
  description: string;
}

/** The header's scope label and sentence, or none for an unknown race type. */
export function campaignScope(campaign: StationsCampaign | null): CampaignScope | null {
  if (!campaign) return null;
  const { race_type: race, county_name, constituency_name, ward_name } = campaign;
  switch (race) {
    case "president":
      return {
        label: "National scope",
        description: "all polling stations in the national register",
      };
    case "governor":
    case "senator":
    case "woman_rep":
      return {
        label: county_name || "County scope",
        description: county_name ? `${county_name} County` : "the selected county",
      };
    case "mp":
      return {
        label: constituency_name || "Constituency scope",
        description: constituency_name
          ? `${constituency_name} Constituency`
          : "the selected constituency",
      };
    case "mca":
      return {
        label: ward_name || "Ward scope",
        description: ward_name ? `${ward_name} Ward` : "the selected ward",
      };
    default:
      return null;
  }
}

/** The campaign's word for a registration centre, lower case. */
export function centreWord(campaign: StationsCampaign | null): string {
  return campaign?.centre_label?.trim().toLowerCase() || "centre";
}
