// The station, agent and assignment records of the register, and the badge
// each station status shows.
import type { StatusTone } from "../shared";

export type StationStatus =
  | "verified"
  | "supervisor_required"
  | "escalated"
  | "unresolved"
  | "needs_reupload"
  | "awaiting_review"
  | "assigned"
  | "not_started";

export interface Station {
  station_id: number;
  station_name: string;
  station_code: string;
  registered_voters: number;
  ward_id: number;
  ward_name: string;
  constituency_id: number;
  constituency_name: string;
  reg_centre_id?: number | null;
  reg_centre_name?: string;
  assigned_agent_id?: string;
  assigned_agent_name?: string;
  station_status?: string;
}

export interface Agent {
  id: string;
  campaign_id: string;
  name: string;
  phone: string;
  email: string;
  assigned_stations: number[];
  status: "deployed" | "active" | "inactive" | string;
  campaign_role: string;
  field_roles: string[];
  last_active_at?: string;
  created_at: string;
}

export interface Assignment {
  agent_id: string;
  agent_name: string;
  station_id: number;
  station_name: string;
  station_code: string;
  ward_name: string;
  lat?: number;
  lng?: number;
}

/** The campaign fields the stations screen reads. */
export interface StationsCampaign {
  id: string;
  name: string;
  race_type: string;
  station_count?: number;
  county_name?: string;
  constituency_name?: string;
  ward_name?: string;
  centre_label?: string;
}

export interface RaceOption {
  id: string;
  label: string;
}

const statusBadges: Record<StationStatus, { label: string; tone: StatusTone }> = {
  verified: { label: "Verified", tone: "success" },
  supervisor_required: { label: "Supervisor required", tone: "error" },
  escalated: { label: "Escalated", tone: "error" },
  unresolved: { label: "Unresolved", tone: "neutral" },
  needs_reupload: { label: "Needs re-upload", tone: "warning" },
  awaiting_review: { label: "Awaiting review", tone: "neutral" },
  assigned: { label: "Assigned", tone: "pending" },
  not_started: { label: "Not started", tone: "pending" },
};

/** The badge of a status; none for a missing or unknown value (shown as a muted "-"). */
export function stationStatusBadge(
  status: string | undefined,
): { label: string; tone: StatusTone } | null {
  return status !== undefined && Object.hasOwn(statusBadges, status)
    ? statusBadges[status as StationStatus]
    : null;
}

/** The supervisor actions, in menu order. */
export type SupervisorAction = "request_reupload" | "mark_unresolved" | "escalate";

export function needsSupervisor(station: Station): boolean {
  return station.station_status === "supervisor_required";
}
