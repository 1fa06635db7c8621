import { describe, expect, it } from "vitest";
import { managerActions } from "./actionQueue";
import type { MobilizationOverview, QueueInput, QueueSnapshot } from "./actionQueue";

const calm: QueueSnapshot = {
  submissions: { total: 10, synced: 10 },
  agents: { total: 5, active: 3, deployed: 2 },
  progress: { stations_reported: 80, stations_total: 100 },
  pending_conflicts: 0,
  alert_summary: { unresolved: 0, critical: 0 },
  recent_alerts: [],
};

const quietOverview: MobilizationOverview = {
  drives: [],
  activity: { contacts_today: 0, contacts_week: 0, mobilizers_active: 0 },
  metrics: {},
  open_flags: 0,
  overdue_actions: 0,
  overdue_commitments: 0,
};

const base: QueueInput = {
  campaignId: "c1",
  phase: "counting",
  campaign: { election_date: "2027-08-10" },
  checklist: null,
  overview: null,
  snapshot: calm,
};

const titles = (input: Partial<QueueInput>) =>
  managerActions({ ...base, ...input }).map((a) => a.title);

describe("counting actions", () => {
  it("a calm snapshot needs nothing", () => {
    expect(managerActions(base)).toEqual([]);
  });

  it.each([
    {
      name: "critical alerts take the first severe alert's description",
      snapshot: {
        ...calm,
        alert_summary: { unresolved: 3, critical: 2 },
        recent_alerts: [
          { severity: "warning", description: "late" },
          { severity: "emergency", description: "Station 47012 turnout above range." },
        ],
      },
      expected: {
        tone: "critical",
        title: "Review critical anomaly alerts",
        detail: "Station 47012 turnout above range.",
        metric: "2 critical",
        link: "/campaigns/c1/review?tab=anomalies",
      },
    },
    {
      name: "a critical alert with an empty description falls back",
      snapshot: {
        ...calm,
        alert_summary: { unresolved: 1, critical: 1 },
        recent_alerts: [{ severity: "critical", description: "" }],
      },
      expected: {
        tone: "critical",
        detail: "Statistical flags are unresolved. Confirm before publishing summaries.",
      },
    },
    {
      name: "open alerts without critical ones",
      snapshot: {
        ...calm,
        alert_summary: { unresolved: 4, critical: 0 },
        recent_alerts: [{ severity: "critical", description: "x" }],
      },
      expected: {
        tone: "warning",
        title: "Review open anomaly alerts",
        detail: "Statistical flags are unresolved. Confirm before publishing summaries.",
        metric: "4 unresolved",
      },
    },
    {
      name: "pending conflicts",
      snapshot: { ...calm, pending_conflicts: 3 },
      expected: {
        tone: "warning",
        metric: "3 pending",
        link: "/campaigns/c1/review?tab=conflicts",
      },
    },
    {
      name: "a scope of zero stations is a coverage gap",
      snapshot: { ...calm, progress: { stations_reported: 0, stations_total: 0 } },
      expected: {
        title: "Close the reporting coverage gap",
        detail:
          "0 of 0 stations have reported. Prioritise high-voter stations without Form 34A confirmation.",
        metric: "0.0%",
        link: "/campaigns/c1/stations",
      },
    },
    {
      name: "unsynced submissions",
      snapshot: { ...calm, submissions: { total: 1200, synced: 1000 } },
      expected: { tone: "neutral", metric: "200 not synced", link: "/campaigns/c1/review" },
    },
    {
      name: "inactive agents",
      snapshot: { ...calm, agents: { total: 10, active: 4, deployed: 1 } },
      expected: {
        title: "Follow up inactive agents",
        metric: "5 inactive",
        link: "/campaigns/c1/people?duty=agents",
      },
    },
  ])("$name", ({ snapshot, expected }) => {
    const actions = managerActions({ ...base, snapshot: snapshot as QueueSnapshot });
    expect(actions).toHaveLength(1);
    expect(actions[0]).toMatchObject(expected);
  });

  it("75 % reporting is no gap; 74.9 % is", () => {
    expect(
      titles({ snapshot: { ...calm, progress: { stations_reported: 75, stations_total: 100 } } }),
    ).toEqual([]);
    expect(
      titles({ snapshot: { ...calm, progress: { stations_reported: 749, stations_total: 1000 } } }),
    ).toEqual(["Close the reporting coverage gap"]);
  });

  it("without a snapshot there are no counting actions", () => {
    expect(managerActions({ ...base, snapshot: null })).toEqual([]);
  });
});

describe("pre-election actions", () => {
  const pre: Partial<QueueInput> = { phase: "pre" };

  it("lists setup steps in order, skipping done, skipped and unlisted ones", () => {
    const actions = managerActions({
      ...base,
      ...pre,
      campaign: { election_date: null },
      checklist: {
        hidden: false,
        setup: { polling_agents: false, ballot_candidates: true, stations_assigned: false },
        skipped: ["stations_assigned"],
      },
      snapshot: null,
    });
    expect(actions.map((a) => [a.title, a.tone, a.metric, a.link])).toEqual([
      ["Set the election date", "warning", "No date", "/campaigns/c1/settings"],
      ["Add your polling agents", "neutral", "Not done", "/campaigns/c1/people?duty=agents"],
    ]);
  });

  it("a hidden checklist adds no setup steps", () => {
    expect(
      titles({
        ...pre,
        checklist: { hidden: true, setup: { polling_agents: false }, skipped: [] },
        snapshot: null,
      }),
    ).toEqual([]);
  });

  it.each([
    {
      name: "one unstaffed drive",
      drives: [
        { id: "d1", name: "Kibra youth", status: "open", audience: "selected", agent_count: 0 },
        { id: "d2", name: "All hands", status: "open", audience: "all", agent_count: 0 },
        { id: "d3", name: "Closed", status: "closed", audience: "selected", agent_count: 0 },
      ],
      expected: {
        title: "Assign mobilizers to Kibra youth",
        metric: "Nobody assigned",
        link: "/campaigns/c1/drives/d1",
      },
    },
    {
      name: "several unstaffed drives",
      drives: [
        { id: "d1", name: "A", status: "open", audience: "selected", agent_count: 0 },
        { id: "d2", name: "B", status: "open", audience: "selected", agent_count: 0 },
      ],
      expected: {
        title: "Assign mobilizers to your open drives",
        metric: "2 drives",
        link: "/campaigns/c1/drives",
      },
    },
  ])("$name", ({ drives, expected }) => {
    const actions = managerActions({
      ...base,
      ...pre,
      overview: { ...quietOverview, drives },
      snapshot: null,
    });
    expect(actions).toEqual([expect.objectContaining(expected)]);
  });

  it("flags and overdue follow-ups; agents who never signed in; no counting actions before the day", () => {
    const actions = managerActions({
      ...base,
      ...pre,
      overview: { ...quietOverview, open_flags: 3, overdue_actions: 4, overdue_commitments: 1 },
      snapshot: {
        ...calm,
        agents: { total: 9, active: 2, deployed: 0 },
        pending_conflicts: 4,
        alert_summary: { unresolved: 2, critical: 2 },
        progress: { stations_reported: 0, stations_total: 100 },
      },
    });
    expect(actions.map((a) => [a.title, a.metric])).toEqual([
      ["Review data-quality flags", "3 open"],
      ["Clear overdue follow-ups", "5 overdue"],
      ["Follow up agents who have not signed in", "7 inactive"],
    ]);
  });

  it("keeps only the first five of seven actions", () => {
    const actions = managerActions({
      ...base,
      ...pre,
      campaign: { election_date: null },
      checklist: {
        hidden: false,
        setup: {
          polling_agents: false,
          ballot_candidates: false,
          stations_assigned: false,
          imported_contacts: false,
        },
        skipped: [],
      },
      overview: { ...quietOverview, open_flags: 1, overdue_actions: 1, overdue_commitments: 0 },
      snapshot: null,
    });
    expect(actions.map((a) => a.title)).toEqual([
      "Set the election date",
      "Add your polling agents",
      "Add the other candidates on the ballot",
      "Assign stations to your agents",
      "Import or capture contacts",
    ]);
  });
});
