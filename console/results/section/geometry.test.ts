import { describe, expect, it } from "vitest";
import { normaliseAreaTally } from "../snapshot";
import { areaPalette } from "./areaColours";
import {
  countyFill,
  labelOnDark,
  metricText,
  stationPoint,
  tileName,
  visibleWindow,
  zoomedOrigin,
} from "./heatmap/heatmapFigures";
import { COUNTY_GRID, heatmapCentre, heatmapSize, hexPoints, HEX_COLUMN_STEP } from "./hexGeometry";

describe("hexagon geometry", () => {
  it("puts the six corners pointed top, with two decimals", () => {
    expect(hexPoints(100, 100, 26)).toBe(
      "100.00,74.00 122.52,87.00 122.52,113.00 100.00,126.00 77.48,113.00 77.48,87.00",
    );
  });

  it("holds all 47 counties once, each cell used once", () => {
    expect(COUNTY_GRID).toHaveLength(47);
    expect(new Set(COUNTY_GRID.map((cell) => cell.id)).size).toBe(47);
    expect(new Set(COUNTY_GRID.map((cell) => `${cell.column},${cell.row}`)).size).toBe(47);
    expect(COUNTY_GRID.find((cell) => cell.id === 47)).toMatchObject({
      name: "Nairobi",
      column: 5,
      row: 7,
    });
  });

  it("places tiles with odd rows shifted half a column", () => {
    const w = HEX_COLUMN_STEP;
    expect(heatmapCentre(0, 0)).toEqual({ x: w / 2 + 14, y: 26 + 14 });
    expect(heatmapCentre(2, 1).x).toBeCloseTo(2 * w + w / 2 + w / 2 + 14, 6);
    expect(heatmapCentre(2, 1).y).toBe(39 + 26 + 14);
  });

  it("sizes the heatmap to the grid (columns 0..9, rows 0..8)", () => {
    const size = heatmapSize();
    expect(size.width).toBeCloseTo(10 * HEX_COLUMN_STEP + HEX_COLUMN_STEP / 2 + 28, 6);
    expect(size.height).toBe(8 * 39 + 52 + 28);
  });
});

describe("heatmap fills and labels", () => {
  const light = areaPalette("light");
  const tally = (fields: Record<string, unknown>) => normaliseAreaTally(fields);

  it.each([
    { metric: "turnout", fields: { turnout_pct: 50 }, fill: light.ramp(0.5) },
    { metric: "turnout", fields: { turnout_pct: 0 }, fill: light.empty },
    {
      metric: "reporting",
      fields: { stations_reported: 1, stations_total: 4 },
      fill: light.ramp(0.25),
    },
    { metric: "reporting", fields: { stations_reported: 0, stations_total: 4 }, fill: light.empty },
    // A narrow lead still shows at a quarter of the ramp.
    {
      metric: "leading",
      fields: { candidate_votes: { A: 10, B: 10, C: 10, D: 10 } },
      fill: light.ramp(0.25),
    },
    { metric: "leading", fields: { candidate_votes: { A: 80, B: 20 } }, fill: light.ramp(0.8) },
    { metric: "leading", fields: { candidate_votes: {} }, fill: light.empty },
  ] as const)("$metric of $fields", ({ metric, fields, fill }) => {
    expect(countyFill(tally(fields), metric, light)).toBe(fill);
  });

  it("colours counties without a tally near-white or near-black", () => {
    expect(countyFill(undefined, "turnout", light)).toBe("oklch(96% 0.005 145)");
    expect(countyFill(undefined, "turnout", areaPalette("dark"))).toBe("oklch(24% 0.005 145)");
  });

  it("computes the ramp ends of both themes, clamped", () => {
    expect(light.ramp(0)).toBe("oklch(88% 0.04 145)");
    expect(light.ramp(1)).toBe("oklch(46% 0.14 145)");
    expect(light.ramp(7)).toBe(light.ramp(1));
    expect(areaPalette("dark").ramp(-1)).toBe("oklch(32% 0.05 145)");
    expect(areaPalette("dark").ramp(1)).toBe("oklch(62% 0.14 145)");
  });

  it.each([
    ["Nairobi", "Nairobi"],
    ["Tana River", "Tana Riv…"],
    ["Elgeyo-Marakwet", "Elgeyo-M…"],
    ["Mombasa12", "Mombasa12"],
  ])("cuts %s to %s", (name, shown) => {
    expect(tileName(name)).toBe(shown);
  });

  it("writes the metric values", () => {
    const t = tally({
      turnout_pct: 61.6,
      stations_reported: 3,
      stations_total: 10,
      candidate_votes: { A: 2, B: 1 },
    });
    expect(metricText(t, "turnout")).toBe("62%");
    expect(metricText(t, "reporting")).toBe("3/10");
    expect(metricText(t, "leading")).toBe("66.7%");
  });

  // The label colour follows the figure the tile is shaded by.
  it.each([
    { metric: "turnout", fields: { turnout_pct: 61.6 }, onDark: true },
    {
      metric: "turnout",
      fields: { turnout_pct: 60, stations_reported: 7, stations_total: 10 },
      onDark: false,
    },
    // Fully reported but pale under turnout: the label keeps the text colour.
    {
      metric: "turnout",
      fields: { turnout_pct: 48, stations_reported: 8, stations_total: 10 },
      onDark: false,
    },
    {
      metric: "reporting",
      fields: { turnout_pct: 10, stations_reported: 8, stations_total: 10 },
      onDark: true,
    },
    {
      metric: "reporting",
      fields: { turnout_pct: 90, stations_reported: 7, stations_total: 10 },
      onDark: false,
    },
    { metric: "leading", fields: { candidate_votes: { A: 75, B: 25 } }, onDark: true },
    {
      metric: "leading",
      fields: { turnout_pct: 90, candidate_votes: { A: 70, B: 30 } },
      onDark: false,
    },
  ] as const)(
    "labels a $metric tile of $fields on the dark side: $onDark",
    ({ metric, fields, onDark }) => {
      expect(labelOnDark(tally(fields), metric)).toBe(onDark);
    },
  );

  it("keeps the text colour on counties without a tally", () => {
    expect(labelOnDark(undefined, "turnout")).toBe(false);
  });

  it("stretches Kenya's box over the picture for station dots", () => {
    const size = { width: 800, height: 1020 };
    expect(stationPoint(5.5, 33.9, size)).toEqual({ x: 0, y: 0 });
    expect(stationPoint(-4.7, 41.9, size)).toEqual({ x: 800, y: 1020 });
  });

  it("keeps the zoomed window inside the picture", () => {
    const size = { width: 400, height: 300 };
    expect(visibleWindow(size, 2, { x: 500, y: -20 })).toEqual({
      x: 200,
      y: 0,
      width: 200,
      height: 150,
    });
    expect(visibleWindow(size, 1, { x: 50, y: 50 })).toEqual({
      x: 0,
      y: 0,
      width: 400,
      height: 300,
    });
  });

  // Picture 400 x 300: at zoom 2 the window is 200 x 150, at 4 it is 100 x 75.
  it.each([
    {
      what: "a button step in keeps the middle of the picture in the middle",
      from: 1,
      to: 2,
      origin: { x: 0, y: 0 },
      at: undefined,
      expected: { x: 100, y: 75 },
    },
    {
      what: "a button step out keeps the middle of the view",
      from: 4,
      to: 2,
      origin: { x: 150, y: 110 },
      at: undefined,
      expected: { x: 100, y: 72.5 },
    },
    {
      what: "the wheel keeps the point under the pointer in place",
      from: 2,
      to: 4,
      origin: { x: 100, y: 0 },
      at: { x: 0.25, y: 0.5 },
      expected: { x: 125, y: 37.5 },
    },
    {
      what: "zooming near a corner stays inside the picture",
      from: 1,
      to: 2,
      origin: { x: 0, y: 0 },
      at: { x: 1, y: 1 },
      expected: { x: 200, y: 150 },
    },
    {
      what: "zooming back out to the whole picture returns to its corner",
      from: 1.5,
      to: 1,
      origin: { x: 90, y: 60 },
      at: { x: 0.9, y: 0.1 },
      expected: { x: 0, y: 0 },
    },
  ])("$what", ({ from, to, origin, at, expected }) => {
    expect(zoomedOrigin({ width: 400, height: 300 }, from, to, origin, at)).toEqual(expected);
  });
});
