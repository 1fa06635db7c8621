// The incident record as the service sends it, and the names and tones the
// screen gives its types, severities and statuses.
import type { StatusTone } from "../../shared";

export const SEVERITIES = ["low", "medium", "high", "critical"] as const;
export type Severity = (typeof SEVERITIES)[number];

export const STATUSES = ["open", "acknowledged", "in_progress", "resolved", "dismissed"] as const;
export type IncidentStatus = (typeof STATUSES)[number];

export interface Incident {
  id: string;
  title: string;
  description?: string | null;
  incident_type: string;
  severity: Severity;
  status: IncidentStatus;
  station_id: number;
  station_name?: string | null;
  agent_name?: string | null;
  agent_phone?: string | null;
  gps_lat?: number | null;
  gps_lng?: number | null;
  photo_download_url?: string | null;
  submitted_at: string;
  custom_fields?: Record<string, unknown> | null;
}

export type StatusCounts = Partial<Record<string, number>>;

export const SEVERITY_INFO: Record<Severity, { label: string; tone: StatusTone }> = {
  low: { label: "Low", tone: "neutral" },
  medium: { label: "Medium", tone: "warning" },
  high: { label: "High", tone: "error" },
  critical: { label: "Critical", tone: "error" },
};

export const STATUS_INFO: Record<IncidentStatus, { label: string; tone: StatusTone }> = {
  open: { label: "Open", tone: "error" },
  acknowledged: { label: "Acknowledged", tone: "warning" },
  in_progress: { label: "In progress", tone: "warning" },
  resolved: { label: "Resolved", tone: "success" },
  dismissed: { label: "Dismissed", tone: "neutral" },
};

/** The status tabs: each status, then every incident. */
export type StatusTab = IncidentStatus | "all";
export const STATUS_TABS: readonly StatusTab[] = [...STATUSES, "all"];

export function tabLabel(tab: StatusTab): string {
  return tab === "all" ? "All" : STATUS_INFO[tab].label;
}

const TYPE_LABELS: Record<string, string> = {
  intimidation: "Voter Intimidation",
  delay: "Polling Delay",
  irregularity: "Irregularity",
  violence: "Violence",
  equipment_failure: "Equipment Failure",
  ballot_issue: "Ballot Issue",
  agent_access: "Agent Access",
  voter_suppression: "Voter Suppression",
  bribery: "Bribery",
  other: "Other",
};

function capitalised(words: readonly string[]): string {
  return words
    .filter((word) => word !== "")
    .map((word) => word.charAt(0).toUpperCase() + word.slice(1))
    .join(" ");
}

/** A type's label; an unlisted type reads as its words, each capitalised. */
export function typeLabel(type: string): string {
  return Object.hasOwn(TYPE_LABELS, type) ? TYPE_LABELS[type] : capitalised(type.split("_"));
}

/** An extra answer's label from its key: "queue_length" reads "Queue Length". */
export function answerLabel(key: string): string {
  return capitalised(key.split(/[_-]/));
}

function hasValue(value: unknown): boolean {
  if (value === undefined || value === null) return false;
  if (typeof value === "string") return value.trim() !== "";
  if (Array.isArray(value)) return value.length > 0;
  if (typeof value === "object") return Object.keys(value).length > 0;
  return true;
}

function answerText(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  if (Array.isArray(value)) return value.map(answerText).join(", ");
  return JSON.stringify(value);
}

export interface ExtraAnswer {
  key: string;
  label: string;
  text: string;
}

/** The answers worth showing under "Additional details", in their order, as plain text. */
export function extraAnswers(fields: Incident["custom_fields"]): ExtraAnswer[] {
  if (!fields || typeof fields !== "object") return [];
  return Object.entries(fields)
    .filter(([, value]) => hasValue(value))
    .map(([key, value]) => ({ key, label: answerLabel(key), text: answerText(value) }));
}

/** Only addresses an image can load from without running anything. */
export function showablePhoto(url: string | null | undefined): url is string {
  return typeof url === "string" && /^(https?|data|blob):/i.test(url);
}

/** Minutes since the report, rounded down: "Just now", "5m ago", "3h ago", "2d ago", else the date. */
export function reportedAge(submittedAt: string, now: number): string {
  const at = Date.parse(submittedAt);
  if (Number.isNaN(at)) return submittedAt;
  const minutes = Math.floor((now - at) / 60_000);
  if (minutes < 1) return "Just now";
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.floor(hours / 24);
  if (days < 7) return `${days}d ago`;
  return new Date(at).toLocaleDateString("en-KE");
}
