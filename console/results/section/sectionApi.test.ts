import { beforeEach, describe, expect, it, vi } from "vitest";
import { fetchCoverage, fetchDrilldownView, fetchMapStations, fetchTallyArea } from "./sectionApi";

const server = vi.hoisted(() => ({
  answer: (): Response => new Response("{}", { status: 200 }),
  requests: [] as string[],
}));

vi.mock("../../api", async (original) => ({
  ...(await original<typeof import("../../api")>()),
  apiFetch: vi.fn(async (path: string) => {
    server.requests.push(path);
    return server.answer();
  }),
}));

const json =
  (body: unknown, status = 200) =>
  () =>
    new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

beforeEach(() => {
  server.requests = [];
});

describe("demo drilldown", () => {
  it("answers the nation with the four demo counties, without a request", async () => {
    const view = await fetchDrilldownView("demo");
    expect(view.parent?.area_name).toBe("Kenya");
    expect(view.children.map((child) => child.area_name)).toEqual([
      "Nairobi",
      "Mombasa",
      "Kisumu",
      "Nakuru",
    ]);
    expect(server.requests).toEqual([]);
  });

  it.each([
    { areaId: 47, name: "Nairobi", parent: "Nairobi" },
    { areaId: 9, name: "Area 9", parent: "Kenya" },
  ])("answers county $areaId as $name without children", async ({ areaId, name, parent }) => {
    const view = await fetchDrilldownView("demo", { level: "county", areaId });
    expect(view).toMatchObject({ area_name: name, children: [] });
    expect(view.parent?.area_name).toBe(parent);
  });
});

describe("service reads", () => {
  it("sends only the parameters given", async () => {
    server.answer = json({ level: "national", area_name: "Kenya", parent: null, children: [] });
    await fetchDrilldownView("c 1");
    await fetchDrilldownView("c1", { level: "ward", areaId: 3, race: "r1" });
    server.answer = json({ stations: [{ station_id: 1, lat: 1.5 }], truncated: true });
    const map = await fetchMapStations("c1", { ward_id: 3, limit: 2000 });
    expect(map.truncated).toBe(true);
    expect(map.stations[0]).toMatchObject({
      station_id: 1,
      lat: 1.5,
      lng: undefined,
      reported: false,
    });
    expect(server.requests).toEqual([
      "/api/tallyvane/campaigns/c%201/dashboard/drilldown",
      "/api/tallyvane/campaigns/c1/dashboard/drilldown?level=ward&area_id=3&race=r1",
      "/api/tallyvane/campaigns/c1/map/stations?ward_id=3&limit=2000",
    ]);
  });

  it("reads a 404 tally as none, and other failures with their message", async () => {
    server.answer = json({ error: "none" }, 404);
    expect(await fetchTallyArea("c1", "station", 5)).toEqual({
      self: null,
      children: [],
      count: 0,
    });
    server.answer = json({}, 500);
    await expect(fetchTallyArea("c1", "station", 5, "r1")).rejects.toThrow(
      "Failed to fetch tally area",
    );
    expect(server.requests[1]).toBe("/api/tallyvane/campaigns/c1/tallies/area/station/5?race=r1");
    await expect(fetchMapStations("c1", {})).rejects.toThrow("Failed to fetch map stations");
    server.answer = json({ error: "Unknown parent" }, 400);
    await expect(fetchCoverage("c1", { level: "ward", parent: "2" })).rejects.toThrow(
      "Unknown parent",
    );
    server.answer = json({}, 500);
    await expect(fetchCoverage("c1", {})).rejects.toThrow("Failed to fetch coverage");
    expect(server.requests.at(-1)).toBe("/api/tallyvane/campaigns/c1/coverage?level=county");
  });
});
