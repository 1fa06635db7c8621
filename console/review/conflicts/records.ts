// The conflict record, its labels, and the comparison of its two submissions.
import type { StatusTone } from "../../shared";

export type ConflictType = "vote_discrepancy" | "gps_mismatch" | "duplicate_station";
export type ConflictStatus = "pending" | "auto_resolved" | "manual_resolved" | "dismissed";
export type DecisionAction = "accept_original" | "accept_duplicate" | "dismiss";
export type ConflictTab = "pending" | "resolved" | "all";
export type AgentFilter = "all" | "same" | "different";

export interface ConflictMetadata {
  gps_distance_meters?: number;
  original_submitted_outside_assignment?: boolean;
  duplicate_submitted_outside_assignment?: boolean;
  [key: string]: unknown;
}

export interface Conflict {
  id: string;
  campaign_id: string;
  station_id: number;
  station_name?: string;
  station_code?: string;
  original_id: string;
  duplicate_id: string;
  original_agent_id: string;
  duplicate_agent_id: string;
  is_same_agent: boolean | null;
  conflict_type: string;
  status: string;
  metadata?: ConflictMetadata | null;
  created_at: string;
  resolution?: string;
  resolved_at?: string;
  resolved_by?: string;
}

export interface ConflictStats {
  total: number;
  pending: number;
  auto_resolved: number;
  manual_resolved: number;
  same_agent: number;
  different_agent: number;
}

/** One submission as the conflict detail carries it. */
export interface ConflictSubmission {
  id: string;
  station_id?: number;
  agent_id?: string;
  agent_name?: string;
  agent_phone?: string;
  form_data?: Record<string, number | null | undefined> | null;
  gps_lat?: number | null;
  gps_lng?: number | null;
  is_active?: boolean;
  evidence_hash?: string | null;
  photo_url?: string | null;
  photo_download_url?: string | null;
  submitted_at?: string;
  created_at?: string;
  sync_status?: string;
}

export interface AuditEntry {
  id: string;
  action: string;
  details?: { reason?: string; resolution?: string; strategy?: string; [key: string]: unknown };
  actor_id?: string | null;
  created_at: string;
}

export interface ConflictDetail {
  conflict: Conflict;
  station_name?: string;
  station_code?: string;
  original: ConflictSubmission;
  duplicate: ConflictSubmission;
  audit_log: AuditEntry[];
}

export const CONFLICT_TYPES: Record<
  ConflictType,
  { label: string; tone: StatusTone; explanation: string }
> = {
  vote_discrepancy: {
    label: "Vote discrepancy",
    tone: "error",
    explanation: "The two forms report different vote counts for the same polling station.",
  },
  gps_mismatch: {
    label: "GPS mismatch",
    tone: "warning",
    explanation:
      "The two submissions were captured more than 500 m apart for the same polling station.",
  },
  duplicate_station: {
    label: "Duplicate station",
    tone: "neutral",
    explanation:
      "Two identical forms arrived for the same polling station - usually a double-send.",
  },
};

export function conflictTypeInfo(type: string) {
  return (
    CONFLICT_TYPES[type as ConflictType] ?? {
      label: type,
      tone: "neutral" as const,
      explanation: "",
    }
  );
}

const STATUS_LABELS: Record<
  ConflictStatus,
  { list: string; listTone: StatusTone; detail: string; detailTone: StatusTone }
> = {
  pending: { list: "Pending", listTone: "error", detail: "Pending", detailTone: "warning" },
  auto_resolved: {
    list: "Auto-resolved",
    listTone: "accent",
    detail: "Auto-resolved",
    detailTone: "accent",
  },
  manual_resolved: {
    list: "Manual",
    listTone: "accent",
    detail: "Manually resolved",
    detailTone: "accent",
  },
  dismissed: { list: "Dismissed", listTone: "pending", detail: "Dismissed", detailTone: "accent" },
};

export function conflictStatusInfo(status: string) {
  return (
    STATUS_LABELS[status as ConflictStatus] ?? {
      list: status,
      listTone: "neutral" as const,
      detail: status,
      detailTone: "neutral" as const,
    }
  );
}

export const DECISIONS: readonly { action: DecisionAction; label: string }[] = [
  { action: "accept_original", label: "Keep first" },
  { action: "accept_duplicate", label: "Keep second" },
  { action: "dismiss", label: "Keep both (dismiss)" },
];

/** Keeps the conflicts of a status tab ("Resolved" leaves dismissed ones to "All"). */
export function forTab(conflicts: readonly Conflict[], tab: ConflictTab): Conflict[] {
  if (tab !== "resolved") return [...conflicts];
  return conflicts.filter(
    (conflict) => conflict.status === "auto_resolved" || conflict.status === "manual_resolved",
  );
}

/** The type and agent filters; an unknown agent (null) matches neither agent choice. */
export function filterConflicts(
  conflicts: readonly Conflict[],
  type: string,
  agent: AgentFilter,
): Conflict[] {
  return conflicts.filter(
    (conflict) =>
      (type === "all" || conflict.conflict_type === type) &&
      (agent === "all" ||
        (agent === "same" ? conflict.is_same_agent === true : conflict.is_same_agent === false)),
  );
}

/**
 * The candidate keys of both forms: numeric keys in ascending order (1, 2, 10),
 * other keys after them in order of first appearance, the first form's first.
 */
export function candidateKeys(first: ConflictSubmission, second: ConflictSubmission): string[] {
  const seen: string[] = [];
  for (const form of [first.form_data, second.form_data]) {
    for (const key of Object.keys(form ?? {})) if (!seen.includes(key)) seen.push(key);
  }
  const numeric = (key: string) => key.trim() !== "" && Number.isFinite(Number(key));
  const numbers = seen.filter(numeric).sort((a, b) => Number(a) - Number(b));
  return [...numbers, ...seen.filter((key) => !numeric(key))];
}

export const votesFor = (submission: ConflictSubmission, key: string): number => {
  const value = submission.form_data?.[key];
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
};

export function formTotal(submission: ConflictSubmission, keys: readonly string[]): number {
  return keys.reduce((sum, key) => sum + votesFor(submission, key), 0);
}

/** "640 m" below a kilometre, "12.35 km" from one; null without a distance. */
export function distanceText(metres: unknown): string | null {
  if (typeof metres !== "number" || !Number.isFinite(metres)) return null;
  const rounded = Math.round(metres);
  if (metres < 1000) return `${rounded} m`;
  return `${(metres / 1000).toFixed(2)} km`;
}

const ABSOLUTE = new Intl.DateTimeFormat("en-KE", { dateStyle: "medium", timeStyle: "short" });

export function absoluteTime(time: string | undefined | null): string {
  if (!time) return "-";
  const at = new Date(time);
  return Number.isNaN(at.getTime()) ? time : ABSOLUTE.format(at);
}
