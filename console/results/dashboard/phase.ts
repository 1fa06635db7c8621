// The campaign's phase and the election countdown, by calendar date in Nairobi.
import { nairobiToday } from "../../shared";

export type CampaignPhase = "pre" | "election_day" | "counting" | "post";

const DATE = /^(\d{4})-(\d{2})-(\d{2})/;
const DAY_MS = 86_400_000;

/** Days from today (in Nairobi) to the election date; null without a readable date. */
export function daysToElection(
  electionDate: string | null | undefined,
  now: Date = new Date(),
): number | null {
  const match = electionDate ? DATE.exec(electionDate) : null;
  if (!match) return null;
  const election = Date.UTC(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  const check = new Date(election);
  if (check.getUTCMonth() !== Number(match[2]) - 1 || check.getUTCDate() !== Number(match[3]))
    return null;
  const today = DATE.exec(nairobiToday(now))!;
  const todayMs = Date.UTC(Number(today[1]), Number(today[2]) - 1, Number(today[3]));
  return Math.round((election - todayMs) / DAY_MS);
}

export interface PhaseInput {
  campaign: { status?: string; election_date?: string | null } | null;
  /** Submissions received so far, when a snapshot has loaded. */
  submissionsTotal: number | null;
  now?: Date;
}

const CLOSED_STATUSES = new Set(["post_election", "archived", "closed"]);

export function isClosedCampaign(campaign: { status?: string } | null): boolean {
  return campaign !== null && CLOSED_STATUSES.has(campaign.status ?? "");
}

export function campaignPhase({
  campaign,
  submissionsTotal,
  now = new Date(),
}: PhaseInput): CampaignPhase {
  if (!campaign) return "counting";
  if (isClosedCampaign(campaign)) return "post";
  const days = daysToElection(campaign.election_date, now);
  if (days === null) return submissionsTotal === 0 ? "pre" : "counting";
  if (days > 0) return "pre";
  return days === 0 ? "election_day" : "counting";
}

/** The header badge: "E-day in 12 days", "E-day tomorrow", "E-day today", ... */
export function countdownBadgeText(days: number): string {
  if (days > 1) return `E-day in ${days} days`;
  if (days === 1) return "E-day tomorrow";
  if (days === 0) return "E-day today";
  if (days === -1) return "E-day yesterday";
  return `E-day ${-days}d ago`;
}

/** The countdown card's large line. */
export function countdownCardText(days: number): string {
  if (days === 0) return "Election day";
  if (days === 1) return "1 day to go";
  if (days > 1) return `${days} days to go`;
  if (days === -1) return "1 day since election day";
  return `${-days} days since election day`;
}

/** Badge filled and card highlighted while 0 to 7 days remain. */
export function countdownIsClose(days: number): boolean {
  return days >= 0 && days <= 7;
}

// Made once: the countdown badge formats the election day on every snapshot.
const weekdayFormat = new Intl.DateTimeFormat("en-GB", { weekday: "long", timeZone: "UTC" });
const longDateFormat = new Intl.DateTimeFormat("en-GB", {
  day: "numeric",
  month: "long",
  year: "numeric",
  timeZone: "UTC",
});

/** "Tuesday, 10 August 2027" for a calendar date, formatted in UTC. */
export function electionDayLong(electionDate: string): string {
  const match = DATE.exec(electionDate);
  if (!match) return electionDate;
  const date = new Date(Date.UTC(Number(match[1]), Number(match[2]) - 1, Number(match[3])));
  return `${weekdayFormat.format(date)}, ${longDateFormat.format(date)}`;
}
