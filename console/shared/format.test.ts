import { describe, expect, it } from "vitest";
import { formatCount, formatDate, formatPercent, nairobiToday, percentOf } from "./format";

describe("number formats", () => {
  it.each([
    { value: 0, count: "0", percent: "0.0%" },
    { value: 1234567, count: "1,234,567", percent: "1,234,567.0%" },
    { value: 44.75, count: "45", percent: "44.8%" },
    { value: 58.7, count: "59", percent: "58.7%" },
    { value: null, count: "-", percent: "-" },
    { value: Number.NaN, count: "-", percent: "-" },
  ])("$value counts as '$count' and reads '$percent'", ({ value, count, percent }) => {
    expect(formatCount(value)).toBe(count);
    expect(formatPercent(value)).toBe(percent);
  });

  it.each([
    { part: 731, total: 1246, expected: "58.7%" },
    { part: 5, total: 0, expected: "0.0%" },
    { part: 0, total: 10, expected: "0.0%" },
  ])("$part of $total is $expected", ({ part, total, expected }) => {
    expect(formatPercent(percentOf(part, total))).toBe(expected);
  });
});

describe("dates", () => {
  it("formats a date as day, short month and year", () => {
    expect(formatDate(new Date(2027, 7, 10, 9, 0))).toBe("10 Aug 2027");
    expect(formatDate("not a date")).toBe("-");
  });

  it.each([
    // Nairobi is three hours ahead of UTC: late evening UTC is already tomorrow there.
    { utc: "2027-08-09T20:59:59.000Z", today: "2027-08-09" },
    { utc: "2027-08-09T21:00:00.000Z", today: "2027-08-10" },
    { utc: "2027-12-31T22:30:00.000Z", today: "2028-01-01" },
  ])("at $utc today in Nairobi is $today", ({ utc, today }) => {
    expect(nairobiToday(new Date(utc))).toBe(today);
  });
});
