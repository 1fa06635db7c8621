import { describe, expect, it } from "vitest";
import { byType, bySeverity, overTime } from "./breakdown";
import type { Incident } from "./records";

let serial = 0;
function incident(patch: Partial<Incident>): Incident {
  serial += 1;
  return {
    id: `inc-${serial}`,
    title: `Incident ${serial}`,
    incident_type: "delay",
    severity: "low",
    status: "open",
    station_id: 1,
    submitted_at: "2027-08-10T06:00:00.000Z",
    ...patch,
  };
}

const at = (iso: string) => incident({ submitted_at: iso });

describe("over time", () => {
  it("charts by day past 72 hours and by hour up to them, listing empty buckets", () => {
    const byDay = overTime([at("2027-08-10T05:30:00.000Z"), at("2027-08-13T13:30:00.000Z")]);
    expect(byDay.unit).toBe("day");
    expect(byDay.buckets).toEqual([
      { start: "2027-08-10T00:00:00.000Z", count: 1 },
      { start: "2027-08-11T00:00:00.000Z", count: 0 },
      { start: "2027-08-12T00:00:00.000Z", count: 0 },
      { start: "2027-08-13T00:00:00.000Z", count: 1 },
    ]);

    // Exactly 72 hours apart: still hourly, 73 buckets with the empty ones at 0.
    const byHour = overTime([
      at("2027-08-13T06:00:00.000Z"),
      at("2027-08-10T06:59:00.000Z"),
      at("2027-08-10T06:10:00.000Z"),
      at("2027-08-10T06:00:00.000Z"),
    ]);
    expect(byHour.unit).toBe("hour");
    expect(byHour.buckets).toHaveLength(73);
    expect(byHour.buckets[0]).toEqual({ start: "2027-08-10T06:00:00.000Z", count: 3 });
    expect(byHour.buckets[1]).toEqual({ start: "2027-08-10T07:00:00.000Z", count: 0 });
    expect(byHour.buckets.at(-1)).toEqual({ start: "2027-08-13T06:00:00.000Z", count: 1 });
  });

  it("skips unreadable times and gives no rows without any", () => {
    expect(overTime([at("not a time")]).buckets).toEqual([]);
    expect(overTime([]).buckets).toEqual([]);
    expect(overTime([at("yesterday"), at("2027-08-10T06:20:00.000Z")]).buckets).toEqual([
      { start: "2027-08-10T06:00:00.000Z", count: 1 },
    ]);
  });
});

describe("counts", () => {
  it("lists severities low to critical without the empty ones", () => {
    const rows = bySeverity([
      incident({ severity: "critical" }),
      incident({ severity: "low" }),
      incident({ severity: "critical" }),
    ]);
    expect(rows).toEqual([
      { label: "Low", count: 1 },
      { label: "Critical", count: 2 },
    ]);
    expect(bySeverity([])).toEqual([]);
  });

  it("lists types largest first, ties in order of first appearance, by label", () => {
    const rows = byType([
      incident({ incident_type: "bribery" }),
      incident({ incident_type: "delay" }),
      incident({ incident_type: "violence" }),
      incident({ incident_type: "violence" }),
      incident({ incident_type: "delay" }),
      incident({ incident_type: "ballot_box_swap" }),
    ]);
    expect(rows).toEqual([
      { label: "Polling Delay", count: 2 },
      { label: "Violence", count: 2 },
      { label: "Bribery", count: 1 },
      { label: "Ballot Box Swap", count: 1 },
    ]);
  });
});
