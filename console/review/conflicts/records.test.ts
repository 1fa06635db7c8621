import { describe, expect, it } from "vitest";
import {
  candidateKeys,
  distanceText,
  filterConflicts,
  formTotal,
  forTab,
  type Conflict,
  type ConflictSubmission,
} from "./records";

const form = (data: Record<string, number>): ConflictSubmission => ({ id: "s", form_data: data });

const conflict = (id: string, fields: Partial<Conflict>): Conflict => ({
  id,
  campaign_id: "c1",
  station_id: 1,
  original_id: "a",
  duplicate_id: "b",
  original_agent_id: "x",
  duplicate_agent_id: "y",
  is_same_agent: null,
  conflict_type: "vote_discrepancy",
  status: "pending",
  created_at: "2026-08-09T07:00:00.000Z",
  ...fields,
});

describe("candidate keys", () => {
  it("orders numeric keys by value, then other keys by first appearance, first form first", () => {
    expect(candidateKeys(form({ "10": 1, "2": 2 }), form({ "1": 3, "2": 4 }))).toEqual([
      "1",
      "2",
      "10",
    ]);
    expect(candidateKeys(form({ UMA: 1, "3": 1, KIP: 1 }), form({ NIA: 1, KIP: 2 }))).toEqual([
      "3",
      "UMA",
      "KIP",
      "NIA",
    ]);
  });

  it("counts a missing vote as 0 in the totals", () => {
    const first = form({ "1": 10, "2": 5 });
    const second = form({ "1": 10 });
    const keys = candidateKeys(first, second);
    expect([formTotal(first, keys), formTotal(second, keys)]).toEqual([15, 10]);
    expect(candidateKeys({ id: "a", form_data: null }, { id: "b" })).toEqual([]);
  });
});

describe("GPS distance text", () => {
  it.each([
    [0, "0 m"],
    [640.4, "640 m"],
    [999.6, "1000 m"],
    [1000, "1.00 km"],
    [12345, "12.35 km"],
  ])("%s metres read %s", (metres, text) => {
    expect(distanceText(metres)).toBe(text);
  });

  it("has no text without a number", () => {
    expect(distanceText(undefined)).toBeNull();
    expect(distanceText("12")).toBeNull();
    expect(distanceText(Number.NaN)).toBeNull();
  });
});

describe("conflict filters", () => {
  const list = [
    conflict("same", { is_same_agent: true, status: "auto_resolved" }),
    conflict("diff", { is_same_agent: false, status: "manual_resolved" }),
    conflict("unknown", {
      is_same_agent: null,
      status: "dismissed",
      conflict_type: "gps_mismatch",
    }),
  ];

  it("hides an unknown agent under both agent choices", () => {
    const ids = (agent: "all" | "same" | "different") =>
      filterConflicts(list, "all", agent).map((c) => c.id);
    expect(ids("same")).toEqual(["same"]);
    expect(ids("different")).toEqual(["diff"]);
    expect(ids("all")).toEqual(["same", "diff", "unknown"]);
    expect(filterConflicts(list, "gps_mismatch", "all").map((c) => c.id)).toEqual(["unknown"]);
  });

  it("keeps dismissed conflicts off the Resolved tab but on All", () => {
    expect(forTab(list, "resolved").map((c) => c.id)).toEqual(["same", "diff"]);
    expect(forTab(list, "all").map((c) => c.id)).toEqual(["same", "diff", "unknown"]);
  });
});
