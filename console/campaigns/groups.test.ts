import { describe, expect, it } from "vitest";
import type { Campaign, Party } from "./campaign";
import { groupCampaigns, raceCount, workspaceSections } from "./groups";

function campaign(id: string, extra: Partial<Campaign> = {}): Campaign {
  return {
    id,
    name: id,
    race_type: "mp",
    candidate_name: `${id} candidate`,
    status: "active",
    created_at: "2027-01-01T00:00:00.000Z",
    station_count: 10,
    plan_tier: "candidate",
    race_count: 1,
    ...extra,
  };
}

const slate = (id: string, partyId: string, partyName?: string) =>
  campaign(id, { party_account_id: partyId, party_name: partyName, plan_tier: "party" });

describe("groupCampaigns", () => {
  it("gathers a party's races into one slate at its first member's place, in list order", () => {
    const groups = groupCampaigns([
      slate("a", "p1", "Civic Path"),
      campaign("solo"),
      slate("b", "p1", "Another name"),
      slate("c", "p1"),
    ]);
    expect(groups).toEqual([
      {
        kind: "slate",
        partyId: "p1",
        partyName: "Civic Path",
        campaigns: [
          expect.objectContaining({ id: "a" }),
          expect.objectContaining({ id: "b" }),
          expect.objectContaining({ id: "c" }),
        ],
      },
      { kind: "single", campaign: expect.objectContaining({ id: "solo" }) },
    ]);
  });

  it('names a slate "Party slate" when its first member has no party name', () => {
    const [group] = groupCampaigns([slate("a", "p1"), slate("b", "p1", "Late name")]);
    expect(group).toMatchObject({ kind: "slate", partyName: "Party slate" });
  });
});

describe("workspaceSections", () => {
  const party: Party = { id: "p1", name: "Civic Path", child_count: 3 };

  it.each([
    {
      why: "an unknown party's slate and a candidate campaign are both individual entries",
      campaigns: [slate("a", "px"), slate("b", "px"), slate("c", "px"), campaign("d")],
      parties: [],
      flag: false,
      entries: ["slate:px", "d"],
      partyCount: 0,
      showParties: false,
    },
    {
      why: "a known party's slate is only its party card",
      campaigns: [slate("a", "p1"), campaign("d")],
      parties: [party],
      flag: false,
      entries: ["d"],
      partyCount: 1,
      showParties: true,
    },
    {
      why: "a party-tier campaign outside any party is counted and not individual",
      campaigns: [campaign("orphan", { plan_tier: "party" }), campaign("d")],
      parties: [],
      flag: false,
      entries: ["d"],
      partyCount: 1,
      showParties: true,
    },
    {
      why: "the flag alone shows the Parties section",
      campaigns: [campaign("d")],
      parties: [],
      flag: true,
      entries: ["d"],
      partyCount: 0,
      showParties: true,
    },
  ])("$why", ({ campaigns, parties, flag, entries, partyCount, showParties }) => {
    const sections = workspaceSections(campaigns, parties, flag);
    expect(
      sections.individualEntries.map((group) =>
        group.kind === "single" ? group.campaign.id : `slate:${group.partyId}`,
      ),
    ).toEqual(entries);
    expect(sections.partyCount).toBe(partyCount);
    expect(sections.showParties).toBe(showParties);
  });

  it("leaves no individual entries when every campaign runs under a known party", () => {
    expect(
      workspaceSections([slate("a", "p1"), slate("b", "p1")], [party], false).individualEntries,
    ).toEqual([]);
  });

  it("counts races in words", () => {
    expect([raceCount(1), raceCount(3)]).toEqual(["1 race", "3 races"]);
  });
});
