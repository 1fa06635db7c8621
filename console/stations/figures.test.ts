import { describe, expect, it } from "vitest";
import { demoAssignments, demoStations } from "./demoRegister";
import { campaignScope, centreWord, stationFigures } from "./figures";
import type { Station } from "./records";

function register(total: number, assigned: number): Station[] {
  return Array.from({ length: total }, (_, i) => ({
    station_id: i + 1,
    station_name: `Station ${i + 1}`,
    station_code: `001/001/${i + 1}`,
    registered_voters: 100,
    ward_id: 1,
    ward_name: "Ward",
    constituency_id: 1,
    constituency_name: "Constituency",
    ...(i < assigned ? { assigned_agent_id: "a", assigned_agent_name: "A" } : {}),
  }));
}

describe("station figures", () => {
  it.each([
    // total, assigned, coverage, tone
    [1000, 895, 90, "success"], // 89.5 rounds up
    [1000, 894, 89, "warning"], // 89.4 rounds down
    [200, 179, 90, "success"], // 89.5 from a fraction that is not exact in binary
    [10, 9, 90, "success"],
    [3, 2, 67, "warning"],
    [4, 4, 100, "success"],
    [0, 0, 0, "warning"],
  ])("%i stations with %i assigned show %i%% in %s", (total, assigned, coverage, tone) => {
    const figures = stationFigures(register(total, assigned), []);
    expect(figures.coverage).toBe(coverage);
    expect(figures.coverageTone).toBe(tone);
    expect(figures.unassignedVisible).toBe(total - assigned);
  });

  it("sums voters and counts saved assignments for the demonstration register", () => {
    expect(stationFigures(demoStations, demoAssignments)).toEqual({
      visibleStations: 8,
      coverage: 75,
      coverageTone: "warning",
      savedAssignments: 6,
      unassignedVisible: 2,
      assignedVoters: 4194,
      visibleVoters: 5205,
    });
  });

  it("is all zero without stations", () => {
    expect(stationFigures([], [])).toMatchObject({
      visibleStations: 0,
      coverage: 0,
      unassignedVisible: 0,
      assignedVoters: 0,
      visibleVoters: 0,
    });
  });
});

describe("campaign scope", () => {
  it.each([
    [{ race_type: "president" }, "National scope", "all polling stations in the national register"],
    [{ race_type: "governor", county_name: "Nairobi" }, "Nairobi", "Nairobi County"],
    [{ race_type: "woman_rep" }, "County scope", "the selected county"],
    [{ race_type: "mp", constituency_name: "Kibra" }, "Kibra", "Kibra Constituency"],
    [{ race_type: "mp" }, "Constituency scope", "the selected constituency"],
    [{ race_type: "mca", ward_name: "Kondele" }, "Kondele", "Kondele Ward"],
    [{ race_type: "mca" }, "Ward scope", "the selected ward"],
  ])("%o", (fields, label, description) => {
    expect(campaignScope({ id: "c", name: "C", ...fields })).toEqual({ label, description });
  });

  it("has no scope for other race types or without a campaign", () => {
    expect(campaignScope({ id: "c", name: "C", race_type: "chief" })).toBeNull();
    expect(campaignScope(null)).toBeNull();
  });

  it("names centres in the campaign's own word", () => {
    expect(
      centreWord({ id: "c", name: "C", race_type: "mp", centre_label: "Polling Centre" }),
    ).toBe("polling centre");
    expect(centreWord({ id: "c", name: "C", race_type: "mp" })).toBe("centre");
    expect(centreWord(null)).toBe("centre");
  });
});
