// The tabs of the review inbox, who sees each, and the OCR status each lists.

export type InboxTab =
  "needs_review" | "rejected" | "confirmed" | "anomalies" | "conflicts" | "all";

export interface InboxTabInfo {
  key: InboxTab;
  label: string;
  capability: string;
  /** The OCR status a queue tab lists; undefined for "All" and the two other views. */
  queueStatus?: string;
  isQueue: boolean;
}

export const INBOX_TABS: readonly InboxTabInfo[] = [
  {
    key: "needs_review",
    label: "Needs review",
    capability: "results.review",
    queueStatus: "manual_review",
    isQueue: true,
  },
  {
    key: "rejected",
    label: "Rejected",
    capability: "results.review",
    queueStatus: "failed",
    isQueue: true,
  },
  {
    key: "confirmed",
    label: "Confirmed",
    capability: "results.review",
    queueStatus: "confirmed",
    isQueue: true,
  },
  { key: "anomalies", label: "Anomalies", capability: "anomalies.triage", isQueue: false },
  { key: "conflicts", label: "Conflicts", capability: "conflicts.resolve", isQueue: false },
  { key: "all", label: "All", capability: "results.review", isQueue: true },
];

/** The tab address carried in the route's query. */
export const TAB_PARAM = "tab";

/** The bulk checkboxes and bar show on this tab only. */
export const BULK_TAB: InboxTab = "needs_review";

export function tabInfo(tab: InboxTab): InboxTabInfo {
  return INBOX_TABS.find((info) => info.key === tab) ?? INBOX_TABS[0];
}

export function parseTab(value: string | null): InboxTab | null {
  return INBOX_TABS.some((info) => info.key === value) ? (value as InboxTab) : null;
}

export function visibleTabs(has: (capability: string) => boolean): InboxTabInfo[] {
  return INBOX_TABS.filter((info) => has(info.capability));
}

export function defaultTab(has: (capability: string) => boolean): InboxTab {
  if (has("results.review")) return "needs_review";
  if (has("anomalies.triage")) return "anomalies";
  if (has("conflicts.resolve")) return "conflicts";
  return "needs_review";
}
