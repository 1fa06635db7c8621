import { describe, expect, it } from "vitest";
import {
  NAV_ITEMS,
  activeSection,
  badgeText,
  bottomBarSections,
  groupSections,
  sectionTitle,
  visibleSections,
} from "./navigation";

const hasOf =
  (...capabilities: string[]) =>
  (capability: string) =>
    capabilities.includes(capability);
const labels = (items: { label: string }[]) => items.map((item) => item.label);
const UNGATED = ["Stations", "Incidents", "Results", "Debrief", "Races"];

describe("sections by capability", () => {
  it.each([
    {
      who: "an administrator",
      has: hasOf("dashboard.view", "results.submit", "results.review"),
      shown: [
        "Dashboard",
        "Stations",
        "Submit Results",
        "Results Review",
        "Incidents",
        "Results",
        "Debrief",
        "Races",
      ],
    },
    {
      who: "a conflicts resolver",
      has: hasOf("campaign.read", "conflicts.resolve"),
      shown: ["Stations", "Results Review", "Incidents", "Results", "Debrief", "Races"],
    },
    {
      who: "an anomaly analyst",
      has: hasOf("anomalies.triage"),
      shown: ["Stations", "Results Review", "Incidents", "Results", "Debrief", "Races"],
    },
    {
      who: "an agent",
      has: hasOf("results.submit"),
      shown: ["Stations", "Submit Results", "Incidents", "Results", "Debrief", "Races"],
    },
    { who: "nobody yet (loading or empty membership)", has: hasOf(), shown: UNGATED },
  ])("$who sees $shown", ({ has, shown }) => {
    expect(labels(visibleSections(NAV_ITEMS, has))).toEqual(shown);
  });

  it("groups sections under their titles in first-seen order", () => {
    expect(
      groupSections(visibleSections(NAV_ITEMS, hasOf("dashboard.view"))).map((g) => g.group),
    ).toEqual(["Overview", "Vote Protection", "Setup"]);
  });

  it("keeps the first five shown sections not hidden from the bottom bar", () => {
    expect(
      bottomBarSections(visibleSections(NAV_ITEMS, hasOf("dashboard.view", "results.review"))).map(
        (i) => i.shortLabel ?? i.label,
      ),
    ).toEqual(["Home", "Stations", "Review"]);
  });
});

describe("active section and breadcrumb title", () => {
  const shown = visibleSections(NAV_ITEMS, hasOf("dashboard.view", "results.review"));
  it.each([
    ["/campaigns/abc", null, "Overview"],
    ["/campaigns/abc/", null, "Overview"],
    ["/campaigns/abc/stations", "stations", "Stations"],
    ["/campaigns/abc/stations/", "stations", "Stations"],
    ["/campaigns/abc/drilldown/county/47", "drilldown", "Results"],
    ["/campaigns/abc/review?tab=anomalies", "review", "Results Review"],
    ["/campaigns/abc/submit", null, "Overview"],
    ["/campaigns/abc/forms/7", null, "Custom forms"],
    ["/campaigns/abc/contacts", null, "Overview"],
  ])("%s: active %s, titled %s", (path, segment, title) => {
    expect(activeSection(shown, path, "abc")?.segment ?? null).toBe(segment);
    expect(sectionTitle(shown, path, "abc")).toBe(title);
  });

  it("reads a campaign id that needs encoding", () => {
    expect(activeSection(shown, "/campaigns/a%20b/races", "a b")?.segment).toBe("races");
  });
});

describe("badge text", () => {
  it.each([
    [5, 99, "5"],
    [99, 99, "99"],
    [150, 99, "99+"],
    [9, 9, "9"],
    [150, 9, "9+"],
  ] as const)("%i capped at %i reads %s", (count, cap, text) => {
    expect(badgeText(count, cap)).toBe(text);
  });
});
