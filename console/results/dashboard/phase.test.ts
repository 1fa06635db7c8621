import { describe, expect, it } from "vitest";
import {
  campaignPhase,
  countdownBadgeText,
  countdownCardText,
  countdownIsClose,
  daysToElection,
  electionDayLong,
} from "./phase";

const at = (iso: string) => new Date(iso);

describe("daysToElection", () => {
  it.each([
    // Nairobi is UTC+3: 21:30 UTC on the 9th is already the 10th there.
    { now: "2027-08-09T20:59:59Z", days: 1, why: "23:59 in Nairobi on the eve" },
    { now: "2027-08-09T21:00:00Z", days: 0, why: "midnight in Nairobi, still the 9th in UTC" },
    { now: "2027-08-10T20:59:59Z", days: 0, why: "the last second of election day in Nairobi" },
    { now: "2027-08-10T21:00:00Z", days: -1, why: "already the 11th in Nairobi" },
    { now: "2027-07-31T09:00:00Z", days: 10, why: "ten days out" },
  ])("$why", ({ now, days }) => {
    expect(daysToElection("2027-08-10", at(now))).toBe(days);
  });

  it.each([null, undefined, "", "soon", "2027-02-30"])("reads %s as no date", (date) => {
    expect(daysToElection(date, at("2027-08-01T00:00:00Z"))).toBeNull();
  });
});

describe("campaignPhase", () => {
  const now = at("2027-08-09T22:00:00Z"); // 10 August in Nairobi
  it.each([
    { name: "no campaign", campaign: null, total: 5, phase: "counting" },
    {
      name: "closed",
      campaign: { status: "post_election", election_date: "2027-08-20" },
      total: 0,
      phase: "post",
    },
    { name: "archived", campaign: { status: "archived" }, total: null, phase: "post" },
    {
      name: "ten days out",
      campaign: { status: "active", election_date: "2027-08-20" },
      total: 0,
      phase: "pre",
    },
    {
      name: "today in Nairobi",
      campaign: { status: "active", election_date: "2027-08-10" },
      total: 0,
      phase: "election_day",
    },
    {
      name: "after the day",
      campaign: { status: "active", election_date: "2027-08-09" },
      total: 0,
      phase: "counting",
    },
    { name: "no date, nothing submitted", campaign: { status: "active" }, total: 0, phase: "pre" },
    {
      name: "no date, first submission",
      campaign: { status: "active" },
      total: 1,
      phase: "counting",
    },
    {
      name: "no date, no snapshot yet",
      campaign: { status: "active" },
      total: null,
      phase: "counting",
    },
  ] as const)("$name → $phase", ({ campaign, total, phase }) => {
    expect(campaignPhase({ campaign, submissionsTotal: total, now })).toBe(phase);
  });
});

describe("countdown texts", () => {
  it.each([
    [12, "E-day in 12 days", "12 days to go", false],
    [7, "E-day in 7 days", "7 days to go", true],
    [2, "E-day in 2 days", "2 days to go", true],
    [1, "E-day tomorrow", "1 day to go", true],
    [0, "E-day today", "Election day", true],
    [-1, "E-day yesterday", "1 day since election day", false],
    [-9, "E-day 9d ago", "9 days since election day", false],
  ])("%i days: %s / %s", (days, badge, card, close) => {
    expect(countdownBadgeText(days)).toBe(badge);
    expect(countdownCardText(days)).toBe(card);
    expect(countdownIsClose(days)).toBe(close);
  });

  it("writes the election day out in UTC", () => {
    expect(electionDayLong("2027-08-10")).toBe("Tuesday, 10 August 2027");
  });
});
