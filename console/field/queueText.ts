// Wording of the outbox views: status labels and tones, row titles and
// subtitles, shortened errors, ages, and the sync status banner.
import type { QueuedSubmission, SubmissionStatus } from "../platform";
import type { SyncPhase } from "./syncEngine";

export type QueueTone = "muted" | "primary" | "success" | "error";

export const STATUS_LABELS: Record<SubmissionStatus, { label: string; tone: QueueTone }> = {
  pending: { label: "Queued", tone: "muted" },
  uploading: { label: "Uploading photo…", tone: "primary" },
  awaiting_sync: { label: "Photo saved · waiting to sync", tone: "primary" },
  syncing: { label: "Syncing…", tone: "primary" },
  synced: { label: "Synced", tone: "success" },
  failed: { label: "Failed - will retry", tone: "error" },
  rejected: { label: "Rejected - needs attention", tone: "error" },
};

export interface OutboxSummary extends Record<SubmissionStatus, number> {
  total: number;
  outstanding: number;
  /** Forms still to send that another account captured: they wait for it to sign in. */
  waiting_for_owner: number;
}

const OUTSTANDING: readonly SubmissionStatus[] = [
  "pending",
  "uploading",
  "awaiting_sync",
  "syncing",
  "failed",
];

/** Whether a form still to send waits for another account than the one signed in. */
export function waitsForOwner(item: QueuedSubmission, account: string | null): boolean {
  return (
    item.owner_id !== undefined && item.owner_id !== account && OUTSTANDING.includes(item.status)
  );
}

/** Counts per status; outstanding forms of another account count only as waiting for their owner. */
export function summarize(items: QueuedSubmission[], account: string | null = null): OutboxSummary {
  const summary: OutboxSummary = {
    total: items.length,
    pending: 0,
    uploading: 0,
    awaiting_sync: 0,
    syncing: 0,
    synced: 0,
    failed: 0,
    rejected: 0,
    outstanding: 0,
    waiting_for_owner: 0,
  };
  for (const item of items) {
    if (waitsForOwner(item, account)) summary.waiting_for_owner += 1;
    else summary[item.status] += 1;
  }
  summary.outstanding =
    summary.pending + summary.uploading + summary.awaiting_sync + summary.syncing + summary.failed;
  return summary;
}

const plural = (n: number) => (n === 1 ? "" : "s");

/** Row title: the station's name and code as far as the payload knows them. */
export function queueTitle(item: QueuedSubmission): string {
  const name = item.payload.station_name?.trim();
  const code = item.payload.station_code?.trim();
  if (name && code) return `${name} (${code})`;
  if (name) return name;
  if (code) return `Station ${code}`;
  return `Station #${item.payload.station_id}`;
}

export function shortError(text: string): string {
  if (/bucket not found/i.test(text)) return "upload storage is not configured";
  if (/network|failed to fetch/i.test(text)) return "network failed during sync";
  if (/401|403|unauthorized/i.test(text)) return "session or upload permission was rejected";
  if (text.length > 120) return `${text.slice(0, 117)}...`;
  return text;
}

export const WAITING_FOR_OWNER_LABEL = "Waiting for the account that captured it to sign in";

export function queueSubtitle(item: QueuedSubmission, account: string | null = null): string {
  const parts = [
    waitsForOwner(item, account) ? WAITING_FOR_OWNER_LABEL : STATUS_LABELS[item.status].label,
  ];
  const agent = item.payload.agent_name?.trim();
  if (agent) parts.push(agent);
  if (item.attempts > 0) parts.push(`attempt ${item.attempts}`);
  if (item.error) parts.push(shortError(item.error));
  return parts.join(" - ");
}

/** Age of a queued time, rounded to the nearest unit. */
export function queueAge(time: string | undefined, now: number = Date.now()): string {
  const at = time ? Date.parse(time) : NaN;
  if (Number.isNaN(at)) return "";
  const minutes = Math.round((now - at) / 60000);
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  return `${Math.round(hours / 24)}d ago`;
}

export function explainError(text: string): string {
  if (/bucket not found/i.test(text)) return "Upload storage is not configured.";
  if (/401|403|unauthorized/i.test(text)) return "The session or upload permission was rejected.";
  if (/network|failed to fetch/i.test(text)) return "The network dropped during sync.";
  return "The last sync attempt failed.";
}

export type BannerKind =
  | "offline"
  | "syncing"
  | "failed"
  | "pending"
  | "waiting_for_owner"
  | "attention"
  | "synced"
  | "all_clear";

export interface BannerContent {
  kind: BannerKind;
  title: string;
  detail: string;
  retry: boolean;
  role: "alert" | "status";
}

/** "n submissions need attention" in words, or "" when the server refused nothing. */
function attentionTitle(rejected: number): string {
  return rejected === 1 ? "1 submission needs attention" : `${rejected} submissions need attention`;
}

/**
 * The banner for the device's connectivity, the sync phase and the campaign's
 * records. Forms the server refused are named whatever else the banner says.
 */
export function bannerContent(
  online: boolean,
  phase: SyncPhase,
  summary: OutboxSummary,
  items: QueuedSubmission[],
): BannerContent {
  const base = sendingBanner(online, phase, summary, items);
  const refused = summary.rejected;
  if (refused === 0) return base;
  if (base.kind === "synced" || base.kind === "all_clear") {
    return {
      kind: "attention",
      title: attentionTitle(refused),
      detail:
        refused === 1
          ? "The server refused it. See the reason in the list, then remove it or submit a corrected form."
          : "The server refused them. See the reasons in the list, then remove them or submit corrected forms.",
      retry: false,
      role: "alert",
    };
  }
  return {
    ...base,
    detail: `${base.detail} ${attentionTitle(refused)}: the server refused ${refused === 1 ? "it" : "them"}.`,
  };
}

function sendingBanner(
  online: boolean,
  phase: SyncPhase,
  summary: OutboxSummary,
  items: QueuedSubmission[],
): BannerContent {
  const n = summary.outstanding;
  if (!online) {
    return n > 0
      ? {
          kind: "offline",
          title: `Offline - ${n} submission${plural(n)} queued`,
          detail: "We'll send everything automatically once you're back online.",
          retry: false,
          role: "alert",
        }
      : {
          kind: "offline",
          title: "You are offline",
          detail: "Submissions will queue on this device until you're reconnected.",
          retry: false,
          role: "alert",
        };
  }
  if (phase === "uploading" || phase === "syncing") {
    return {
      kind: "syncing",
      title: `Syncing ${n} submission${plural(n)}…`,
      detail:
        phase === "uploading"
          ? "Uploading photos from your queue."
          : "Sending queued submissions to the server.",
      retry: false,
      role: "status",
    };
  }
  if (summary.failed > 0) {
    const oldest = items
      .filter((item) => item.status === "failed" && item.error)
      .sort((a, b) => (a.created_at < b.created_at ? -1 : a.created_at > b.created_at ? 1 : 0))[0];
    return {
      kind: "failed",
      title: `${summary.failed} submission${plural(summary.failed)} failed to sync`,
      detail: oldest?.error
        ? `${explainError(oldest.error)} Tap retry after fixing it.`
        : "We'll keep retrying. Tap to try again now.",
      retry: true,
      role: "alert",
    };
  }
  if (n === 0 && summary.waiting_for_owner > 0) {
    const w = summary.waiting_for_owner;
    return {
      kind: "waiting_for_owner",
      title: `${w} submission${plural(w)} waiting for ${w === 1 ? "its" : "their"} owner`,
      detail:
        "Captured under another account: sent when that account signs in on this device again.",
      retry: false,
      role: "status",
    };
  }
  if (n > 0) {
    return {
      kind: "pending",
      title: `${n} submission${plural(n)} waiting to sync`,
      detail: "Hold tight - we're working through the queue.",
      retry: true,
      role: "status",
    };
  }
  if (summary.synced > 0) {
    return {
      kind: "synced",
      title: "All submissions synced",
      detail:
        summary.synced === 1
          ? "1 submission is saved on the server."
          : `${summary.synced} submissions are saved on the server.`,
      retry: false,
      role: "status",
    };
  }
  return { kind: "all_clear", title: "", detail: "", retry: false, role: "status" };
}
