import { describe, expect, it } from "vitest";
import { HEX_COLUMN_STEP } from "../hexGeometry";
import { normaliseMapStation } from "../sectionApi";
import type { Coverage, CoverageArea } from "../sectionApi";
import { coverageTiles, shortPercent } from "./coverageFigures";
import { bucketCounts, bucketOf, groupByCentre } from "./stationBuckets";
import { displaySize, tilegramLayout } from "./tilegramLayout";

const area = (code: string, fields: Partial<CoverageArea> = {}): CoverageArea => ({
  code,
  area_id: Number(code) || 0,
  name: `Area ${code}`,
  area_kind: "territorial",
  stations_reported: 0,
  stations_total: 0,
  voters_reported: 0,
  registered_voters: 0,
  reporting_pct: 0,
  ...fields,
});

describe("tilegram layout", () => {
  it("keeps counties on their grid cells and leaves out codes outside the grid", () => {
    const { tiles, size } = tilegramLayout(
      [area("47"), area("1"), area("99"), area("x")],
      "county",
    );
    expect(tiles.map((tile) => [tile.area.code, tile.column, tile.row])).toEqual([
      ["47", 5, 7],
      ["1", 9, 8],
    ]);
    // Columns 5..9 and rows 7..8.
    expect(size.width).toBeCloseTo(5.5 * HEX_COLUMN_STEP + 28, 6);
    expect(size.height).toBe(2 * 39 + 26 + 28);
    const nairobi = tiles[0];
    expect(nairobi.x).toBeCloseTo(14 + (0 + 1) * HEX_COLUMN_STEP, 6); // row 7 is odd
    expect(nairobi.y).toBe(14 + 26);
    expect(tiles[1].x).toBeCloseTo(14 + (4 + 0.5) * HEX_COLUMN_STEP, 6);
    expect(tiles[1].y).toBe(14 + 26 + 39);
  });

  it("fills a square-ish grid in code order at other levels", () => {
    const areas = ["05", "01", "04", "03", "02"].map((code) => area(code));
    const { tiles, size } = tilegramLayout(areas, "ward");
    expect(tiles.map((tile) => [tile.area.code, tile.column, tile.row])).toEqual([
      ["01", 0, 0],
      ["02", 1, 0],
      ["03", 2, 0],
      ["04", 0, 1],
      ["05", 1, 1],
    ]);
    expect(size.width).toBeCloseTo(3.5 * HEX_COLUMN_STEP + 28, 6);
    expect(size.height).toBe(2 * 39 + 26 + 28);
  });

  it("lays one area out alone and none as an empty picture", () => {
    expect(tilegramLayout([area("7")], "constituency").tiles[0]).toMatchObject({
      column: 0,
      row: 0,
    });
    expect(tilegramLayout([], "ward").size).toEqual({ width: 0, height: 0 });
  });

  it.each([
    { natural: { width: 100, height: 50 }, drawn: { width: 200, height: 100 } },
    { natural: { width: 1440, height: 400 }, drawn: { width: 720, height: 200 } },
    { natural: { width: 400, height: 840 }, drawn: { width: 200, height: 420 } },
  ])("draws $natural at $drawn", ({ natural, drawn }) => {
    expect(displaySize(natural)).toEqual(drawn);
  });
});

describe("coverage tiles", () => {
  it.each([
    [1, 2, "50%"],
    [1, 3, "33.3%"],
    [2, 3, "66.7%"],
    [0, 5, "0%"],
    [3, 0, "-"],
  ])("%i of %i reads %s", (part, whole, text) => {
    expect(shortPercent(part, whole)).toBe(text);
  });

  it("counts fully silent territorial areas over the level's areas", () => {
    const coverage: Coverage = {
      level: "constituency",
      territorial: [area("1", { stations_reported: 2 }), area("2"), area("3")],
      special: [area("d", { area_kind: "diaspora" })],
      totals: {
        stations_reported: 2,
        stations_total: 0,
        voters_reported: 10,
        registered_voters: 40,
        areas: 3,
      },
    };
    expect(coverageTiles(coverage)).toEqual([
      { label: "Stations reported", part: 2, whole: 0, unit: "stations" },
      { label: "Registered voters counted", part: 10, whole: 40, unit: "voters" },
      { label: "Areas fully silent", part: 2, whole: 3, unit: "constituencies" },
    ]);
  });
});

describe("station buckets and centres", () => {
  it.each([
    ["verified", false, "verified"],
    ["awaiting_review", false, "review"],
    ["needs_reupload", true, "attention"],
    ["supervisor_required", false, "attention"],
    ["escalated", false, "attention"],
    ["unresolved", false, "attention"],
    ["assigned", false, "silent"],
    ["not_started", false, "unstaffed"],
    [undefined, true, "verified"],
    [undefined, false, "silent"],
    ["something_new", true, "verified"],
    ["something_new", false, "silent"],
  ] as const)("status %s (reported %s) is %s", (station_status, reported, bucket) => {
    expect(bucketOf({ station_status, reported })).toBe(bucket);
  });

  const station = (id: number, code: string, fields: Record<string, unknown>) =>
    normaliseMapStation({
      station_id: id,
      station_code: code,
      station_name: `Stn ${id}`,
      ...fields,
    });

  it("groups by centre, quietest first then by name, stations in code order", () => {
    const stations = [
      station(1, "003", {
        reg_centre_id: 10,
        reg_centre_name: "Bravo School",
        station_status: "verified",
      }),
      station(2, "001", {
        reg_centre_id: 10,
        reg_centre_name: "Bravo School",
        station_status: "assigned",
      }),
      station(3, "002", {
        reg_centre_id: 20,
        reg_centre_name: "Alpha Hall",
        station_status: "not_started",
      }),
      station(4, "009", { station_status: "verified" }),
      station(5, "004", {
        reg_centre_id: 30,
        reg_centre_name: "Charlie Grounds",
        station_status: "assigned",
      }),
      station(6, "005", {
        reg_centre_id: 30,
        reg_centre_name: "Charlie Grounds",
        station_status: "not_started",
      }),
    ];
    const groups = groupByCentre(stations);
    expect(
      groups.map((group) => [group.name, group.silent, group.stations.map((s) => s.station_code)]),
    ).toEqual([
      ["Charlie Grounds", 2, ["004", "005"]],
      ["Alpha Hall", 1, ["002"]],
      ["Bravo School", 1, ["001", "003"]],
      // Without a centre, a station is its own row named after it.
      ["Stn 4", 0, ["009"]],
    ]);
    expect(bucketCounts(stations)).toEqual({
      verified: 2,
      review: 0,
      attention: 0,
      silent: 2,
      unstaffed: 2,
    });
  });
});
