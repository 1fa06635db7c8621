import { describe, expect, it } from "vitest";
import {
  attentionLines,
  centreChips,
  isCentreSelected,
  selectionFor,
  stationIdsToSave,
  toggleCentre,
  toggleStation,
  workloadRanking,
  workloadShare,
} from "./assignmentEditing";
import { demoAgents, demoStations } from "./demoRegister";
import type { Agent, Station } from "./records";

function agent(id: string, stations: number[]): Agent {
  return {
    id,
    campaign_id: "c",
    name: `Agent ${id}`,
    phone: "",
    email: "",
    assigned_stations: stations,
    status: "active",
    campaign_role: "campaign_agent",
    field_roles: [],
    created_at: "2027-01-01T00:00:00Z",
  };
}

function station(id: number, centre: number | null, owner?: string): Station {
  return {
    station_id: id,
    station_name: `S${id}`,
    station_code: `C${id}`,
    registered_voters: 10,
    ward_id: 1,
    ward_name: "W",
    constituency_id: 1,
    constituency_name: "K",
    reg_centre_id: centre,
    reg_centre_name: centre === null ? undefined : `Centre ${centre}`,
    ...(owner ? { assigned_agent_id: owner, assigned_agent_name: `Agent ${owner}` } : {}),
  };
}

const count = (n: number) => n.toLocaleString("en-KE");
const range = (n: number) => Array.from({ length: n }, (_, i) => i + 1);

describe("workload", () => {
  it("ranks agents by saved stations, ties in list order", () => {
    const ranking = workloadRanking([
      agent("a", [1]),
      agent("b", [2, 3]),
      agent("c", [4]),
      agent("d", []),
    ]);
    expect(ranking.map((w) => [w.agent.id, w.total])).toEqual([
      ["b", 2],
      ["a", 1],
      ["c", 1],
      ["d", 0],
    ]);
    expect(workloadShare(1, 2)).toBe(50);
    expect(workloadShare(0, 0)).toBe(0);
  });

  it.each([
    [13, true],
    [12, false],
  ])("an agent with %i stations makes balancing urgent: %s", (total, urgent) => {
    const [, balance] = attentionLines({
      campaignUnassigned: 0,
      ranking: workloadRanking([agent("a", range(total)), agent("b", [99])]),
      selectedAgent: null,
      selectionSize: 0,
      formatCount: count,
    });
    expect(balance).toEqual({
      label: "Balance workload",
      detail: "Agent a has the heaviest assignment.",
      value: `${total} max`,
      urgent,
    });
  });

  it("tells what needs attention with and without agents", () => {
    const empty = attentionLines({
      campaignUnassigned: 1234,
      ranking: [],
      selectedAgent: null,
      selectionSize: 0,
      formatCount: count,
    });
    expect(empty).toEqual([
      {
        label: "Close unassigned stations",
        detail: "Pick an agent, filter stations, then save assignments.",
        value: "1,234",
        urgent: true,
      },
      {
        label: "Balance workload",
        detail: "Invite agents before assigning stations.",
        value: "0",
        urgent: false,
      },
      {
        label: "Selected stations",
        detail: "Select an agent to edit their station set.",
        value: "0",
        urgent: false,
      },
    ]);
    const chosen = agent("x", []);
    const lines = attentionLines({
      campaignUnassigned: 0,
      ranking: workloadRanking([chosen]),
      selectedAgent: chosen,
      selectionSize: 0,
      formatCount: count,
    });
    expect(lines[0]).toMatchObject({
      detail: "All campaign stations have an owner.",
      urgent: false,
    });
    expect(lines[2]).toMatchObject({ detail: "Current station set for Agent x.", urgent: true });
    expect(
      attentionLines({
        campaignUnassigned: 0,
        ranking: [],
        selectedAgent: chosen,
        selectionSize: 2,
        formatCount: count,
      })[2],
    ).toMatchObject({ value: "2", urgent: false });
  });
});

describe("working selection", () => {
  it("starts from the agent's saved set, including stations outside the filter", () => {
    const selection = selectionFor(agent("a", [7, 500, 3]));
    expect(stationIdsToSave(selection)).toEqual([3, 7, 500]);
    expect(selectionFor(null).size).toBe(0);
  });

  it("toggles free and own stations but never another agent's", () => {
    let selection = selectionFor(agent("a", [2]));
    selection = toggleStation(selection, station(1, null), "a");
    expect([...selection].sort()).toEqual([1, 2]);
    selection = toggleStation(selection, station(2, null, "a"), "a");
    expect([...selection]).toEqual([1]);
    selection = toggleStation(selection, station(3, null, "b"), "a");
    expect([...selection]).toEqual([1]);
    expect(toggleStation(selection, station(4, null), "").has(4)).toBe(false);
  });
});

describe("centre chips", () => {
  const stations = [
    station(1, 10), // centre 10: one free, one own, one of b
    station(2, 20, "b"), // centre 20: all of other agents
    station(3, 10, "a"),
    station(4, 20, "c"),
    station(5, 30), // centre 30: single station
    station(6, 10, "b"),
    station(7, null), // no centre
    station(8, 40),
    station(9, 40),
  ];

  it("offers centres with several stations and something to select, in first-seen order", () => {
    const chips = centreChips(stations, "a");
    expect(chips.map((c) => [c.centreId, c.name, c.stationIds, c.selectableIds])).toEqual([
      [10, "Centre 10", [1, 3, 6], [1, 3]],
      [40, "Centre 40", [8, 9], [8, 9]],
    ]);
  });

  it("adds the rest when partly selected and removes all when fully selected, leaving others alone", () => {
    const [centre] = centreChips(stations, "a");
    let selection = new Set([3, 99]);
    expect(isCentreSelected(centre, selection)).toBe(false);
    selection = toggleCentre(selection, centre);
    expect([...selection].sort((x, y) => x - y)).toEqual([1, 3, 99]);
    expect(isCentreSelected(centre, selection)).toBe(true);
    selection = toggleCentre(selection, centre);
    expect([...selection]).toEqual([99]);
    expect(selection.has(6)).toBe(false);
  });

  it("groups the demonstration centre of two streams", () => {
    const chips = centreChips(demoStations, demoAgents[0].id);
    expect(chips.map((c) => `${c.name} · ${c.stationIds.length}`)).toEqual([
      "Central Primary School · 2",
    ]);
    expect(centreChips(demoStations, demoAgents[1].id)).toEqual([]);
  });
});
