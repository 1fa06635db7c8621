import { describe, expect, it } from "vitest";
import { childLevel, currentArea, currentLevel, drillRoute, parseDrillPath } from "./drillPath";

describe("parseDrillPath", () => {
  it.each([
    ["", []],
    ["county/47", [{ level: "county", id: 47 }]],
    ["county/47a", [{ level: "county", id: 47 }]],
    ["county/47/", [{ level: "county", id: 47 }]],
    [
      "county/47/constituency/290/ward/1443/station/12345",
      [
        { level: "county", id: 47 },
        { level: "constituency", id: 290 },
        { level: "ward", id: 1443 },
        { level: "station", id: 12345 },
      ],
    ],
  ])("reads %j", (path, pairs) => {
    expect(parseDrillPath(path)).toEqual(pairs);
  });

  it.each([
    "county/47/ward/5",
    "county/0",
    "county/x",
    "county/47/constituency",
    "constituency/290",
    "county/-3",
    "county/47/county/48",
    "nation/1",
    "county/47/constituency/290/ward/1443/station/12345/station/6",
  ])("treats %j as the national path", (path) => {
    expect(parseDrillPath(path)).toEqual([]);
  });

  it("names the current level and area, and the route back to a path", () => {
    const pairs = parseDrillPath("county/47/constituency/290");
    expect(currentLevel(pairs)).toBe("constituency");
    expect(currentArea(pairs)).toBe(290);
    expect(currentLevel([])).toBe("national");
    expect(currentArea([])).toBe(0);
    expect(drillRoute("cmp a", pairs)).toBe(
      "/campaigns/cmp%20a/drilldown/county/47/constituency/290",
    );
    expect(drillRoute("c1", [])).toBe("/campaigns/c1/drilldown");
  });

  it.each([
    ["national", "county"],
    ["county", "constituency"],
    ["constituency", "ward"],
    ["ward", "station"],
    ["station", null],
  ] as const)("the child of %s is %s", (level, child) => {
    expect(childLevel(level)).toBe(child);
  });
});
