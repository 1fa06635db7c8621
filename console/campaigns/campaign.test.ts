import { describe, expect, it } from "vitest";
import {
  campaignStatus,
  isClosed,
  planTier,
  raceAccent,
  raceFormName,
  raceLabel,
  raceScope,
  type Campaign,
} from "./campaign";
import { displayName, firstName, initials } from "./identity";

const base: Campaign = {
  id: "c",
  name: "c",
  race_type: "mp",
  candidate_name: "x",
  status: "active",
  created_at: "2027-01-01T00:00:00.000Z",
  station_count: 1,
  plan_tier: "candidate",
  race_count: 1,
};

describe("campaign statuses and tiers", () => {
  it.each([
    ["active", "Active", "success", false],
    ["post_election", "Post-election", "warning", true],
    ["archived", "Archived", "pending", true],
    ["paused", "paused", "accent", false],
  ] as const)("%s reads %s in the %s tone (closed: %s)", (status, label, tone, closed) => {
    expect(campaignStatus(status)).toEqual({ label, tone, closed });
    expect(isClosed({ status })).toBe(closed);
  });

  it.each([
    ["party", "Party", "Party plan", null],
    ["candidate", "Candidate", "Candidate plan", 1],
    ["enterprise", "Candidate", "Candidate plan", 1],
    [undefined, "Candidate", "Candidate plan", 1],
  ] as const)("tier %s is %s", (tier, label, planName, races) => {
    expect(planTier(tier)).toMatchObject({ label, planName, racesAllowed: races });
  });
});

describe("race-type catalogue", () => {
  it("looks up forms, labels and accents, with fallbacks for unknown types", () => {
    expect([raceFormName("woman_rep"), raceLabel("woman_rep"), raceAccent("woman_rep")]).toEqual([
      "Form 39A",
      "Woman Rep",
      "#7C3AED",
    ]);
    expect([raceFormName("chief"), raceLabel("chief"), raceAccent("chief")]).toEqual([
      "results form",
      "chief",
      "#475569",
    ]);
    expect(raceLabel(undefined)).toBe("");
  });

  it.each([
    [{ race_type: "governor", county_name: "Nairobi" }, "Nairobi", "county"],
    [
      { race_type: "mp", constituency_name: "Kibra", county_name: "Nairobi" },
      "Kibra",
      "constituency",
    ],
    [{ race_type: "mp", county_name: "Nairobi" }, "Nairobi", "county"],
    [
      { race_type: "mca", ward_name: "Kondele", constituency_name: "Kisumu Central" },
      "Kondele",
      "ward",
    ],
    [{ race_type: "mca", constituency_name: "Kisumu Central" }, "Kisumu Central", "constituency"],
    [{ race_type: "senator" }, "Kenya", "national"],
    [{ race_type: "president", county_name: "Nairobi" }, "Kenya", "national"],
  ])("scope of %o is %s (%s)", (fields, name, level) => {
    expect(raceScope({ ...base, ...fields })).toEqual({ name, level });
  });

  it("a missing campaign is Kenya", () => {
    expect(raceScope(null)).toEqual({ name: "Kenya", level: "national" });
  });
});

describe("names and initials", () => {
  it.each([
    [{ full_name: "Amina   Wanjiru  Mfano" }, "?", "AM"],
    [{ full_name: "juma" }, "?", "JU"],
    [{ full_name: null, email: "abdi@x.test" }, "?", "AB"],
    [{}, "?", "?"],
    [{}, "OP", "OP"],
  ])("%o gives %s", (person, fallback, expected) => {
    expect(initials(person, fallback)).toBe(expected);
  });

  it("names the person by full name, then e-mail, then Operator, and greets by the first word", () => {
    expect(displayName({ full_name: "Amina Mfano", email: "a@x" })).toBe("Amina Mfano");
    expect(displayName({ email: "a@x" })).toBe("a@x");
    expect(displayName(null)).toBe("Operator");
    expect(firstName("Amina Mfano")).toBe("Amina");
  });
});
