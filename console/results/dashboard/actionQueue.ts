// The manager action queue: what needs a campaign manager's attention now,
// at most five items, setup actions first before election day.
import { formatCount, formatPercent, percentOf } from "../../shared";
import type { CampaignPhase } from "./phase";

export type ActionTone = "critical" | "warning" | "neutral";

export interface ManagerAction {
  id: string;
  tone: ActionTone;
  title: string;
  detail: string;
  metric: string;
  link: string;
}

export const MAX_ACTIONS = 5;

export interface SetupChecklist {
  setup: Record<string, boolean>;
  skipped: readonly string[];
  hidden: boolean;
}

export interface MobilizationDrive {
  id: string;
  name: string;
  status: string;
  audience?: string;
  agent_count?: number;
}

export interface MobilizationOverview {
  drives: readonly MobilizationDrive[];
  activity: { contacts_today: number; contacts_week: number; mobilizers_active: number };
  metrics: { support_coverage?: { numerator: number; denominator: number } };
  open_flags: number;
  overdue_actions: number;
  overdue_commitments: number;
}

/** The snapshot figures the queue reads. */
export interface QueueSnapshot {
  submissions: { total: number; synced: number };
  agents: { total: number; active: number; deployed: number };
  progress: { stations_reported: number; stations_total: number };
  pending_conflicts: number;
  alert_summary: { unresolved: number; critical: number };
  recent_alerts: readonly { severity: string; description?: string | null }[];
}

export interface QueueInput {
  campaignId: string;
  phase: CampaignPhase;
  campaign: { election_date?: string | null } | null;
  checklist: SetupChecklist | null;
  overview: MobilizationOverview | null;
  snapshot: QueueSnapshot | null;
}

const ALERT_FALLBACK = "Statistical flags are unresolved. Confirm before publishing summaries.";

const SETUP_STEPS = [
  {
    key: "polling_agents",
    title: "Add your polling agents",
    detail: "No agent is on the roster yet. Agents capture Form 34A results on election day.",
    path: "people?duty=agents",
  },
  {
    key: "ballot_candidates",
    title: "Add the other candidates on the ballot",
    detail: "Results and projections need every candidate listed, not only your own.",
    path: "races",
  },
  {
    key: "stations_assigned",
    title: "Assign stations to your agents",
    detail: "Stations with nobody assigned will have no result on election night.",
    path: "stations",
  },
  {
    key: "imported_contacts",
    title: "Import or capture contacts",
    detail:
      "Mobilization starts with a contact list. Import one or let mobilizers capture in the field.",
    path: "contacts",
  },
] as const;

export function reportingPercentage(progress: {
  stations_reported: number;
  stations_total: number;
}): number {
  return percentOf(progress.stations_reported, progress.stations_total);
}

function setupActions({ campaignId, campaign, checklist, overview }: QueueInput): ManagerAction[] {
  const at = (path: string) => `/campaigns/${campaignId}/${path}`;
  const actions: ManagerAction[] = [];
  if (campaign && !campaign.election_date) {
    actions.push({
      id: "election-date",
      tone: "warning",
      title: "Set the election date",
      detail: "",
      metric: "No date",
      link: at("settings"),
    });
  }
  if (checklist && !checklist.hidden) {
    for (const step of SETUP_STEPS) {
      const listed = step.key in checklist.setup;
      if (listed && checklist.setup[step.key] !== true && !checklist.skipped.includes(step.key)) {
        actions.push({
          id: `setup-${step.key}`,
          tone: "neutral",
          title: step.title,
          detail: step.detail,
          metric: "Not done",
          link: at(step.path),
        });
      }
    }
  }
  if (overview) {
    if (overview.open_flags > 0) {
      actions.push({
        id: "quality-flags",
        tone: "warning",
        title: "Review data-quality flags",
        detail:
          "Contacts flagged as duplicates, unreachable or implausible. Decide each one before the list is used for turnout.",
        metric: `${formatCount(overview.open_flags)} open`,
        link: at("quality"),
      });
    }
    const unstaffed = overview.drives.filter(
      (drive) =>
        drive.status === "open" && drive.audience === "selected" && (drive.agent_count ?? 0) === 0,
    );
    if (unstaffed.length > 0) {
      const one = unstaffed.length === 1 ? unstaffed[0] : null;
      actions.push({
        id: "unstaffed-drives",
        tone: "warning",
        title: one ? `Assign mobilizers to ${one.name}` : "Assign mobilizers to your open drives",
        detail:
          "An open drive with nobody assigned captures nothing. Add mobilizers on the drive's Team tab.",
        metric: one ? "Nobody assigned" : `${unstaffed.length} drives`,
        link: one ? at(`drives/${one.id}`) : at("drives"),
      });
    }
    const overdue = overview.overdue_actions + overview.overdue_commitments;
    if (overdue > 0) {
      actions.push({
        id: "overdue-follow-ups",
        tone: "neutral",
        title: "Clear overdue follow-ups",
        detail:
          "Promised call-backs and commitments past their date. Each one is a supporter waiting to hear back.",
        metric: `${formatCount(overdue)} overdue`,
        link: at("follow-ups"),
      });
    }
  }
  return actions;
}

function countingActions({ campaignId, phase, snapshot }: QueueInput): ManagerAction[] {
  if (!snapshot) return [];
  const at = (path: string) => `/campaigns/${campaignId}/${path}`;
  const counting = phase !== "pre";
  const actions: ManagerAction[] = [];
  if (counting && snapshot.alert_summary.unresolved > 0) {
    const critical = snapshot.alert_summary.critical > 0;
    const firstSevere = snapshot.recent_alerts.find(
      (alert) => alert.severity === "critical" || alert.severity === "emergency",
    );
    actions.push({
      id: "anomalies",
      tone: critical ? "critical" : "warning",
      title: critical ? "Review critical anomaly alerts" : "Review open anomaly alerts",
      detail: (critical && firstSevere?.description) || ALERT_FALLBACK,
      metric: critical
        ? `${formatCount(snapshot.alert_summary.critical)} critical`
        : `${formatCount(snapshot.alert_summary.unresolved)} unresolved`,
      link: at("review?tab=anomalies"),
    });
  }
  if (counting && snapshot.pending_conflicts > 0) {
    actions.push({
      id: "conflicts",
      tone: "warning",
      title: "Resolve duplicate or disputed station submissions",
      detail: "Conflicts block clean station-level totals and should be decided before exports.",
      metric: `${formatCount(snapshot.pending_conflicts)} pending`,
      link: at("review?tab=conflicts"),
    });
  }
  const reporting = reportingPercentage(snapshot.progress);
  if (counting && reporting < 75) {
    actions.push({
      id: "coverage",
      tone: "warning",
      title: "Close the reporting coverage gap",
      detail: `${formatCount(snapshot.progress.stations_reported)} of ${formatCount(
        snapshot.progress.stations_total,
      )} stations have reported. Prioritise high-voter stations without Form 34A confirmation.`,
      metric: formatPercent(reporting),
      link: at("stations"),
    });
  }
  const unsynced = snapshot.submissions.total - snapshot.submissions.synced;
  if (counting && unsynced > 0) {
    actions.push({
      id: "unsynced",
      tone: "neutral",
      title: "Check delayed syncs and the results review queue",
      detail:
        "Some submissions are not yet synced. Confirm the entered results and follow up with affected agents.",
      metric: `${formatCount(unsynced)} not synced`,
      link: at("review"),
    });
  }
  const { total, active, deployed } = snapshot.agents;
  if (active + deployed < total) {
    actions.push({
      id: "inactive-agents",
      tone: "neutral",
      title: counting ? "Follow up inactive agents" : "Follow up agents who have not signed in",
      detail: counting
        ? "Inactive agents may be offline, reassigned, or blocked at stations. Confirm coverage before the next update cycle."
        : "Invited agents who have not yet used the app cannot report on election day. Check they have the invite and the app installed.",
      metric: `${formatCount(total - active - deployed)} inactive`,
      link: at("people?duty=agents"),
    });
  }
  return actions;
}

export function managerActions(input: QueueInput): ManagerAction[] {
  const setup = input.phase === "pre" ? setupActions(input) : [];
  return [...setup, ...countingActions(input)].slice(0, MAX_ACTIONS);
}
