// What the shell reads from the campaign's live dashboard feed, and the rules
// of the review badge and the critical-alert banner. The feed itself comes
// from the live-results subsystem, handed to the shell by the frame.
import type { BadgeTone } from "./navigation";

export interface ShellAlert {
  id: string;
  title: string;
  description?: string | null;
  severity: string;
  resolved: boolean;
}

/** The part of a dashboard snapshot the shell reads (already normalised). */
export interface ShellSnapshot {
  pending_conflicts: number;
  alert_summary: { unresolved: number; critical: number };
  recent_alerts: readonly ShellAlert[];
}

/** A hook giving the latest snapshot of the campaign's feed (no race filter), or null before the first. */
export type UseShellFeed = (campaignId: string) => ShellSnapshot | null;

/** A feed that never yields: used until the live feed is wired in. */
export const useNoFeed: UseShellFeed = () => null;

export interface ReviewBadge {
  count: number;
  tone: BadgeTone;
}

/** Pending conflicts plus unresolved alerts; red when any alert is critical. None at zero. */
export function reviewBadge(snapshot: ShellSnapshot | null): ReviewBadge | null {
  if (!snapshot) return null;
  const count = snapshot.pending_conflicts + snapshot.alert_summary.unresolved;
  if (count <= 0) return null;
  return { count, tone: snapshot.alert_summary.critical > 0 ? "critical" : "warning" };
}

export interface CriticalBanner {
  alert: ShellAlert;
  /** Critical alerts beyond the one shown. */
  extra: number;
}

export function dismissKey(campaignId: string, alertId: string): string {
  return `tallyvane:critical-dismiss:${campaignId}:${alertId}`;
}

/**
 * The banner: the first unresolved critical or emergency alert, while the
 * summary counts critical alerts, unless dismissed on this device or the
 * user is on the anomalies or review screen.
 */
export function criticalBanner(
  snapshot: ShellSnapshot | null,
  campaignId: string,
  pathname: string,
  isDismissed: (alertId: string) => boolean,
): CriticalBanner | null {
  if (!snapshot || snapshot.alert_summary.critical <= 0) return null;
  const alert = snapshot.recent_alerts.find(
    (candidate) =>
      !candidate.resolved &&
      (candidate.severity === "critical" || candidate.severity === "emergency"),
  );
  if (!alert || isDismissed(alert.id)) return null;
  const hiddenOn = [`/campaigns/${campaignId}/anomalies`, `/campaigns/${campaignId}/review`];
  if (hiddenOn.some((part) => pathname.includes(part))) return null;
  return { alert, extra: Math.max(0, snapshot.alert_summary.critical - 1) };
}
