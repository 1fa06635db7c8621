// The Campaign record and what is derived from it: status chips, plan tiers,
// the race-type catalogue, the area a race covers, and the demonstration campaign.
import { DEMO_CAMPAIGN_ID } from "../api";
import type { StatusTone } from "../shared";

export interface Campaign {
  id: string;
  name: string;
  race_type: string;
  candidate_name: string;
  candidate_party?: string;
  status: string;
  created_at: string;
  station_count: number;
  plan_tier: string;
  race_count: number;
  election_date?: string;
  party_account_id?: string;
  party_name?: string;
  county_name?: string;
  constituency_name?: string;
  ward_name?: string;
  field_module?: boolean;
  tours_enabled?: boolean;
  centre_label?: string;
}

export interface Party {
  id: string;
  name: string;
  child_count: number;
}

export interface StatusChipInfo {
  label: string;
  /** "muted" is drawn in the pending (muted grey) tone. */
  tone: StatusTone;
  closed: boolean;
}

const STATUSES: Record<string, StatusChipInfo> = {
  active: { label: "Active", tone: "success", closed: false },
  post_election: { label: "Post-election", tone: "warning", closed: true },
  archived: { label: "Archived", tone: "pending", closed: true },
};

export function campaignStatus(status: string): StatusChipInfo {
  return STATUSES[status] ?? { label: status, tone: "accent", closed: false };
}

/** Closed campaigns ("post_election", "archived") are purged from the response cache. */
export function isClosed(campaign: Pick<Campaign, "status">): boolean {
  return campaignStatus(campaign.status).closed;
}

export type PlanTier = "candidate" | "party";

export interface PlanTierInfo {
  tier: PlanTier;
  label: string;
  planName: string;
  badge: "secondary" | "primary";
  /** Races allowed; null means no limit. */
  racesAllowed: number | null;
}

const PLAN_TIERS: Record<PlanTier, PlanTierInfo> = {
  candidate: {
    tier: "candidate",
    label: "Candidate",
    planName: "Candidate plan",
    badge: "secondary",
    racesAllowed: 1,
  },
  party: {
    tier: "party",
    label: "Party",
    planName: "Party plan",
    badge: "primary",
    racesAllowed: null,
  },
};

/** An unknown or missing tier counts as "candidate". */
export function planTier(tier: string | undefined | null): PlanTierInfo {
  return tier === "party" ? PLAN_TIERS.party : PLAN_TIERS.candidate;
}

export type GeographicLevel = "national" | "county" | "constituency" | "ward";

export interface RaceTypeInfo {
  raceType: string;
  formCode: string;
  formName: string;
  label: string;
  level: GeographicLevel;
  accent: string;
}

/** The race types in their fixed order. */
export const RACE_TYPES: readonly RaceTypeInfo[] = [
  ["president", "34A", "President", "national", "#475569"],
  ["mp", "35A", "MP", "constituency", "#059669"],
  ["mca", "36A", "MCA", "ward", "#A8742A"],
  ["governor", "37A", "Governor", "county", "#2563EB"],
  ["senator", "38A", "Senator", "county", "#CA8A04"],
  ["woman_rep", "39A", "Woman Rep", "county", "#7C3AED"],
].map(([raceType, formCode, label, level, accent]) => ({
  raceType,
  formCode,
  formName: `Form ${formCode}`,
  label,
  level: level as GeographicLevel,
  accent,
}));

const DEFAULT_ACCENT = "#475569";

export function raceTypeInfo(raceType: string | undefined | null): RaceTypeInfo | null {
  return RACE_TYPES.find((info) => info.raceType === raceType) ?? null;
}

export function raceFormName(raceType: string | undefined | null): string {
  return raceTypeInfo(raceType)?.formName ?? "results form";
}

export function raceLabel(raceType: string | undefined | null): string {
  return raceTypeInfo(raceType)?.label ?? raceType ?? "";
}

export function raceAccent(raceType: string | undefined | null): string {
  return raceTypeInfo(raceType)?.accent ?? DEFAULT_ACCENT;
}

export interface RaceScope {
  name: string;
  level: GeographicLevel;
}

/** The campaign's top area: its name and level ("Kenya", national, when there is none). */
export function raceScope(campaign: Campaign | null | undefined): RaceScope {
  const national: RaceScope = { name: "Kenya", level: "national" };
  if (!campaign) return national;
  const pick = (...options: [string | undefined, GeographicLevel][]): RaceScope =>
    options
      .filter(([name]) => Boolean(name))
      .map(([name, level]) => ({ name: name as string, level }))[0] ?? national;
  switch (campaign.race_type) {
    case "governor":
    case "senator":
    case "woman_rep":
      return pick([campaign.county_name, "county"]);
    case "mp":
      return pick([campaign.constituency_name, "constituency"], [campaign.county_name, "county"]);
    case "mca":
      return pick([campaign.ward_name, "ward"], [campaign.constituency_name, "constituency"]);
    default:
      return national;
  }
}

export function isNationalRace(campaign: Pick<Campaign, "race_type">): boolean {
  return campaign.race_type === "president";
}

/** The built-in demonstration campaign; the service's list never holds it. */
export const DEMO_CAMPAIGN: Campaign = {
  id: DEMO_CAMPAIGN_ID,
  name: "[Demo] Presidential Parallel Count 2027",
  race_type: "president",
  candidate_name: "Amani Wanjiru",
  candidate_party: "Civic Path",
  status: "active",
  created_at: "2027-01-15T00:00:00.000Z",
  station_count: 1246,
  plan_tier: "candidate",
  race_count: 1,
  election_date: "2027-08-10",
};
