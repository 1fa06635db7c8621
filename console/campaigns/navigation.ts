// The campaign's sections, which of them the caller may see, which is active,
// and how the breadcrumb names the current one.

export type BadgeTone = "critical" | "warning";

export interface NavItem {
  segment: string;
  label: string;
  shortLabel?: string;
  group: string;
  shortcut?: string;
  requiredCapability?: string;
  anyCapability?: readonly string[];
  hideOnMobile?: boolean;
  badge?: number;
  badgeTone?: BadgeTone;
}

export const NAV_ITEMS: readonly NavItem[] = [
  {
    segment: "dashboard",
    label: "Dashboard",
    shortLabel: "Home",
    group: "Overview",
    shortcut: "d",
    requiredCapability: "dashboard.view",
  },
  { segment: "stations", label: "Stations", group: "Vote Protection", shortcut: "s" },
  {
    segment: "submit",
    label: "Submit Results",
    shortLabel: "Submit",
    group: "Vote Protection",
    shortcut: "u",
    requiredCapability: "results.submit",
    hideOnMobile: true,
  },
  {
    segment: "review",
    label: "Results Review",
    shortLabel: "Review",
    group: "Vote Protection",
    shortcut: "r",
    anyCapability: ["results.review", "conflicts.resolve", "anomalies.triage"],
  },
  {
    segment: "incidents",
    label: "Incidents",
    group: "Vote Protection",
    shortcut: "n",
    hideOnMobile: true,
  },
  {
    segment: "drilldown",
    label: "Results",
    shortLabel: "Results",
    group: "Vote Protection",
    shortcut: "l",
    hideOnMobile: true,
  },
  { segment: "debrief", label: "Debrief", group: "Vote Protection", hideOnMobile: true },
  { segment: "races", label: "Races", group: "Setup", shortcut: "z", hideOnMobile: true },
];

export function passesCapabilityRule(item: NavItem, has: (capability: string) => boolean): boolean {
  if (item.requiredCapability && !has(item.requiredCapability)) return false;
  if (item.anyCapability && !item.anyCapability.some(has)) return false;
  return true;
}

/**
 * The sections shown: each that passes its capability rule. While the
 * capabilities load, `has` answers false and gated sections stay hidden.
 */
export function visibleSections(
  items: readonly NavItem[],
  has: (capability: string) => boolean,
): NavItem[] {
  return items.filter((item) => passesCapabilityRule(item, has));
}

/** Groups in first-seen order. */
export function groupSections(items: readonly NavItem[]): { group: string; items: NavItem[] }[] {
  const groups: { group: string; items: NavItem[] }[] = [];
  for (const item of items) {
    const existing = groups.find((entry) => entry.group === item.group);
    if (existing) existing.items.push(item);
    else groups.push({ group: item.group, items: [item] });
  }
  return groups;
}

/** The path after "/campaigns/<id>/", without query, fragment or trailing slashes. */
export function pathInCampaign(pathname: string, campaignId: string): string {
  const prefixes = [`/campaigns/${encodeURIComponent(campaignId)}`, `/campaigns/${campaignId}`];
  const prefix = prefixes.find(
    (candidate) => pathname === candidate || pathname.startsWith(`${candidate}/`),
  );
  if (prefix === undefined) return "";
  return pathname.slice(prefix.length).split(/[?#]/)[0].replace(/^\/+/, "").replace(/\/+$/, "");
}

/** The first path part after the campaign ("" on the index route). */
export function sectionPart(pathname: string, campaignId: string): string {
  return pathInCampaign(pathname, campaignId).split("/")[0] ?? "";
}

/** The section whose segment equals the path, else the one equal to its first part; none on the index route. */
export function activeSection(
  shown: readonly NavItem[],
  pathname: string,
  campaignId: string,
): NavItem | null {
  const rest = pathInCampaign(pathname, campaignId);
  if (!rest) return null;
  const exact = shown.find((item) => item.segment === rest);
  if (exact) return exact;
  const first = rest.split("/")[0];
  return shown.find((item) => !item.segment.includes("/") && item.segment === first) ?? null;
}

/** The breadcrumb's section title. */
export function sectionTitle(
  shown: readonly NavItem[],
  pathname: string,
  campaignId: string,
): string {
  const first = sectionPart(pathname, campaignId);
  if (first === "forms") return "Custom forms";
  return shown.find((item) => item.segment === first)?.label ?? "Overview";
}

/** A badge count: "99+" (or "9+" in the bottom bar) above the cap. */
export function badgeText(count: number, cap: 9 | 99): string {
  return count > cap ? `${cap}+` : String(count);
}

/** The first five shown sections that are not hidden in the narrow bottom bar. */
export function bottomBarSections(shown: readonly NavItem[]): NavItem[] {
  return shown.filter((item) => !item.hideOnMobile).slice(0, 5);
}
