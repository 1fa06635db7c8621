import { describe, expect, it } from "vitest";
import type { OcrResult } from "../ocr";
import {
  captureAge,
  confidenceCell,
  cumulativeHours,
  filterResults,
  stateCounts,
  stationLookup,
} from "./submissionRows";

function result(id: string, stationId: number, status: string): OcrResult {
  return {
    id,
    campaign_id: "c1",
    station_id: stationId,
    station_name: stationId === 11 ? "Own Name Hall" : "",
    photo_url: "",
    status,
    confidence: 0.8,
    created_at: "2027-08-10T06:00:00.000Z",
    updated_at: "2027-08-10T06:00:00.000Z",
  };
}

const results = [
  result("a", 10470, "manual_review"),
  result("b", 7, "confirmed"),
  result("c", 8, "failed"),
  result("d", 9, "completed"),
  result("e", 11, "manual_review"),
];
const lookup = stationLookup(
  [
    { station_id: 7, station_code: "047/001", station_name: "Hill School", county_name: "Nairobi" },
    { station_id: 8, station_code: "022/003", station_name: "Lake Hall", county_name: "Kisumu" },
    { station_id: 10470, station_code: "001/001", station_name: "Alpha", county_name: "Mombasa" },
  ],
  results,
);

describe("submissions filter", () => {
  it("counts confirmed, needs review and rejected", () => {
    expect(stateCounts(results)).toEqual({ confirmed: 1, manual_review: 2, failed: 1 });
  });

  it.each([
    ["all", "", ["a", "b", "c", "d", "e"]],
    ["manual_review", "", ["a", "e"]],
    ["all", "47", ["a", "b"]], // the decimal station id (10470) and the looked-up code
    ["all", "  HILL ", ["b"]],
    ["all", "kisumu", ["c"]],
    ["all", "own name", ["e"]], // not in the lookup: the record's own names stand in
    ["confirmed", "lake", []],
    ["failed", "lake", ["c"]],
  ] as const)("tab %s with search %j keeps %j", (tab, search, ids) => {
    expect(filterResults(results, tab, search, lookup).map((r) => r.id)).toEqual(ids);
  });
});

describe("capture age", () => {
  const now = Date.parse("2027-08-10T12:00:00.000Z");
  it.each([
    ["2027-08-10T11:59:31.000Z", "just now"],
    ["2027-08-10T11:59:20.000Z", "1 min ago"],
    ["2027-08-10T11:01:00.000Z", "59 min ago"],
    ["2027-08-10T11:00:00.000Z", "1 h ago"],
    ["2027-08-09T12:31:00.000Z", "23 h ago"],
    ["2027-08-09T12:00:00.000Z", "1 d ago"],
    ["2027-08-06T00:00:00.000Z", "5 d ago"],
    ["yesterday", "-"],
  ])("%s is %s", (createdAt, text) => {
    expect(captureAge(createdAt, now)).toBe(text);
  });
});

describe("confidence cell", () => {
  it.each([
    ["confirmed", 0.9, "0.90", "success"],
    ["manual_review", 0.75, "0.75", "plain"],
    ["manual_review", 0.7499, "0.75", "warning"],
    ["completed", 0.999, "1.00", "success"],
    ["failed", 0.95, "-", "plain"],
  ])("%s at %d reads %s (%s)", (status, confidence, text, tone) => {
    expect(confidenceCell({ status, confidence })).toEqual({ text, tone });
  });
});

it("sums the volume from the oldest hour", () => {
  expect(
    cumulativeHours([
      { hour: "h1", count: 3 },
      { hour: "h2", count: 0 },
      { hour: "h3", count: 4 },
    ]),
  ).toEqual([
    { hour: "h1", count: 3 },
    { hour: "h2", count: 3 },
    { hour: "h3", count: 7 },
  ]);
});
