import { describe, expect, it } from "vitest";
import {
  coverageNote,
  debriefCount,
  debriefPercent,
  isEmptyReport,
  pointsDisplay,
  wardDeltaRows,
  wardName,
} from "./debriefReport";

describe("debrief figures", () => {
  it.each([
    [null, { direction: null, text: "-" }],
    [undefined, { direction: null, text: "-" }],
    [Number.NaN, { direction: null, text: "-" }],
    [0, { direction: "up", text: "0.0 pts" }],
    [2.34, { direction: "up", text: "2.3 pts" }],
    [-0.04, { direction: "down", text: "0.0 pts" }],
    [-7.25, { direction: "down", text: "7.3 pts" }],
  ])("shows a change of %s points", (delta, expected) => {
    expect(pointsDisplay(delta)).toEqual(expected);
  });

  it.each([
    [0, 0, "No stations in scope"],
    [0, 120, "0% coverage"],
    [1, 3, "33% coverage"],
    [2, 3, "67% coverage"],
    [120, 120, "100% coverage"],
  ])("reads %i of %i stations as %s", (reported, total, text) => {
    expect(coverageNote(reported, total)).toBe(text);
  });

  it("names a ward without a name by its identifier and writes missing figures as zero", () => {
    expect(wardName({ area_id: 1207, area_name: "  " })).toBe("Ward 1207");
    expect(wardName({ area_id: 1207, area_name: null })).toBe("Ward 1207");
    expect(wardName({ area_id: 1207, area_name: " Kibra " })).toBe("Kibra");
    expect(debriefPercent(undefined)).toBe("0.0%");
    expect(debriefPercent(64.25)).toBe("64.3%");
    expect(debriefCount(null)).toBe("0");
    expect(debriefCount(1234567)).toBe("1,234,567");
  });

  it("has nothing to show without a report or before any station reported, wards or not", () => {
    expect(isEmptyReport(null)).toBe(true);
    expect(isEmptyReport({ stations_reported: 0, wards: [{ area_id: 1 }] })).toBe(true);
    expect(isEmptyReport({ stations_reported: 1 })).toBe(false);
  });

  it("sorts the wards worst first and scales the bars by the largest change", () => {
    const rows = wardDeltaRows([
      { area_id: 1, area_name: "Up", turnout_delta_points: 2 },
      { area_id: 2, area_name: "None", turnout_delta_points: null },
      { area_id: 3, area_name: "Down", turnout_delta_points: -8 },
      { area_id: 4, area_name: "Absent" },
      { area_id: 5, area_name: "Flat", turnout_delta_points: 0 },
    ]);
    expect(rows.map((row) => [row.name, row.fraction, row.label])).toEqual([
      ["Down", 1, "-8.0 pts"],
      ["Flat", 0, "+0.0 pts"],
      ["Up", 0.25, "+2.0 pts"],
    ]);
  });

  it("draws no bar when every change is zero", () => {
    const rows = wardDeltaRows([
      { area_id: 1, turnout_delta_points: 0 },
      { area_id: 2, turnout_delta_points: 0 },
    ]);
    expect(rows.map((row) => [row.fraction, row.label])).toEqual([
      [0, "+0.0 pts"],
      [0, "+0.0 pts"],
    ]);
    expect(wardDeltaRows([{ area_id: 1 }])).toEqual([]);
  });
});
