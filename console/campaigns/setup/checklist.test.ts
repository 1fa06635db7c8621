import { describe, expect, it } from "vitest";
import {
  allSettled,
  buildGroups,
  buildRows,
  checklistCountLine,
  checklistDescription,
  openGroupKey,
  toggledSkips,
  type SetupChecklist,
} from "./checklist";

const ADMIN = ["agents.manage", "members.manage", "campaign.settings", "field.read"];
const hasOf = (capabilities: string[]) => (capability: string) => capabilities.includes(capability);

function checklist(setup: Record<string, boolean> = {}, skipped: string[] = []): SetupChecklist {
  return { setup, skipped, hidden: false, counts: {} };
}

const keysOf = (rows: ReturnType<typeof buildRows>) => rows.map((row) => row.step.key);

describe("which steps are listed", () => {
  it.each([
    {
      name: "administrator with mobilization",
      capabilities: ADMIN,
      fieldModule: true,
      keys: [
        "office_staff",
        "polling_agents",
        "mobilizers",
        "ballot_candidates",
        "election_date",
        "forms_and_guides",
        "stations_assigned",
        "imported_contacts",
        "phones_clean",
        "centre_data_ready",
        "leaders_assigned",
      ],
    },
    {
      name: "module switched off",
      capabilities: ADMIN,
      fieldModule: false,
      keys: [
        "office_staff",
        "polling_agents",
        "ballot_candidates",
        "election_date",
        "forms_and_guides",
        "stations_assigned",
      ],
    },
    {
      name: "module unset counts as on",
      capabilities: ADMIN,
      fieldModule: undefined,
      keys: [
        "office_staff",
        "polling_agents",
        "mobilizers",
        "ballot_candidates",
        "election_date",
        "forms_and_guides",
        "stations_assigned",
        "imported_contacts",
        "phones_clean",
        "centre_data_ready",
        "leaders_assigned",
      ],
    },
    {
      name: "agent manager without field data: no mobilization, owner steps kept",
      capabilities: ["agents.manage"],
      fieldModule: true,
      keys: [
        "office_staff",
        "polling_agents",
        "ballot_candidates",
        "election_date",
        "forms_and_guides",
        "stations_assigned",
      ],
    },
    {
      name: "members manager only: owner steps and nothing of agents",
      capabilities: ["members.manage"],
      fieldModule: false,
      keys: ["office_staff", "election_date", "forms_and_guides"],
    },
    {
      name: "field data only: no checklist",
      capabilities: ["field.read"],
      fieldModule: true,
      keys: [],
    },
    {
      name: "reader: no checklist",
      capabilities: ["campaign.read", "dashboard.view"],
      fieldModule: true,
      keys: [],
    },
  ])("$name", ({ capabilities, fieldModule, keys }) => {
    expect(keysOf(buildRows(checklist(), hasOf(capabilities), fieldModule))).toEqual(keys);
  });

  it("marks owner-only steps the user cannot do as not actionable", () => {
    const rows = buildRows(checklist(), hasOf(["agents.manage"]), false);
    const actionable = Object.fromEntries(rows.map((row) => [row.step.key, row.actionable]));
    expect(actionable).toEqual({
      office_staff: false,
      polling_agents: true,
      ballot_candidates: true,
      election_date: false,
      forms_and_guides: false,
      stations_assigned: true,
    });
  });
});

describe("row states", () => {
  it("done wins over skipped; the first pending actionable row is next", () => {
    const rows = buildRows(
      checklist({ office_staff: true, polling_agents: false, ballot_candidates: true }, [
        "ballot_candidates",
        "polling_agents",
      ]),
      hasOf(ADMIN),
      false,
    );
    expect(Object.fromEntries(rows.map((row) => [row.step.key, row.state]))).toEqual({
      office_staff: "done",
      polling_agents: "skipped",
      ballot_candidates: "done",
      election_date: "next",
      forms_and_guides: "pending",
      stations_assigned: "pending",
    });
  });

  it("never makes a step the user cannot act on the next one", () => {
    const rows = buildRows(checklist({ polling_agents: true }), hasOf(["agents.manage"]), false);
    expect(rows.find((row) => row.state === "next")?.step.key).toBe("ballot_candidates");
    expect(rows.find((row) => row.step.key === "office_staff")?.state).toBe("pending");
  });

  it("has no next step when everything actionable is settled", () => {
    const rows = buildRows(
      checklist({ polling_agents: true, ballot_candidates: true, stations_assigned: true }),
      hasOf(["agents.manage"]),
      false,
    );
    expect(rows.some((row) => row.state === "next")).toBe(false);
    expect(checklistDescription(rows)).toBe(
      "Finish the steps below to complete setup. This guide disappears once everything is done.",
    );
  });
});

describe("groups", () => {
  it("counts done and skipped, marks complete groups and drops empty ones", () => {
    const rows = buildRows(
      checklist({ office_staff: true }, ["polling_agents", "stations_assigned"]),
      hasOf(["agents.manage", "members.manage", "campaign.settings"]),
      false,
    );
    const groups = buildGroups(rows);
    expect(
      groups.map(({ key, done, skipped, complete, rows: r }) => ({
        key,
        done,
        skipped,
        complete,
        rows: r.length,
      })),
    ).toEqual([
      { key: "team", done: 1, skipped: 1, complete: true, rows: 2 },
      { key: "race", done: 0, skipped: 0, complete: false, rows: 3 },
      { key: "vote_protection", done: 0, skipped: 1, complete: true, rows: 1 },
    ]);
  });

  it("opens the first incomplete group until the user chooses; closing leaves none open", () => {
    const groups = buildGroups(
      buildRows(checklist({ office_staff: true, polling_agents: true }), hasOf(ADMIN), false),
    );
    expect(openGroupKey(groups, undefined)).toBe("race");
    expect(openGroupKey(groups, "team")).toBe("team");
    expect(openGroupKey(groups, null)).toBeNull();
  });
});

describe("texts and skips", () => {
  it("describes the next step in lower case and counts the steps", () => {
    const rows = buildRows(
      checklist({ office_staff: true }, ["polling_agents"]),
      hasOf(ADMIN),
      false,
    );
    expect(checklistDescription(rows)).toBe(
      "Next: add at least one other candidate. This guide disappears once everything is done.",
    );
    expect(checklistCountLine(rows)).toBe("1 done · 1 not needed · 6 steps");
    expect(
      checklistCountLine(buildRows(checklist({ office_staff: true }), hasOf(ADMIN), false)),
    ).toBe("1 done · 6 steps");
  });

  it.each([
    { skipped: ["a"], key: "b", skip: true, result: ["a", "b"] },
    { skipped: ["a", "b"], key: "a", skip: true, result: ["a", "b"] },
    { skipped: ["a", "b"], key: "a", skip: false, result: ["b"] },
    { skipped: [], key: "a", skip: false, result: [] },
  ])("toggles $key (skip $skip) in $skipped", ({ skipped, key, skip, result }) => {
    expect(toggledSkips(skipped, key, skip)).toEqual(result);
  });

  it("is settled only when every listed step is done or skipped", () => {
    const has = hasOf(["agents.manage"]);
    expect(
      allSettled(
        buildRows(
          checklist({ polling_agents: true, ballot_candidates: true }, ["stations_assigned"]),
          has,
          false,
        ),
      ),
    ).toBe(false);
    expect(
      allSettled(
        buildRows(
          checklist({ polling_agents: true, ballot_candidates: true, election_date: true }, [
            "stations_assigned",
            "office_staff",
            "forms_and_guides",
          ]),
          has,
          false,
        ),
      ),
    ).toBe(true);
    expect(allSettled([])).toBe(false);
  });
});
