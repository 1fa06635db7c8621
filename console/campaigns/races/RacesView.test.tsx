import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { RequestError } from "../../api";
import {
  addCandidate,
  listCandidates,
  listRaces,
  removeCandidate,
  updateCandidate,
  updateRace,
  type Candidate,
  type Race,
} from "./racesApi";
import { MemoryRouter, Route, Routes } from "react-router";
import { getCampaign } from "../campaignApi";
import { CampaignContext, CapabilityContext, capabilityValue } from "../contexts";
import type { Campaign } from "../campaign";
import { RacesScreen } from "./RacesScreen";
import { RacesView, type RacesCampaign } from "./RacesView";

vi.mock("../campaignApi", () => ({ getCampaign: vi.fn() }));

vi.mock("./racesApi", () => ({
  listRaces: vi.fn(),
  updateRace: vi.fn(),
  listCandidates: vi.fn(),
  addCandidate: vi.fn(),
  updateCandidate: vi.fn(),
  removeCandidate: vi.fn(),
}));

const RACE: Race = {
  id: "race-1",
  race_type: "mp",
  form_code: "35A",
  label: "MP",
  jurisdiction_type: "constituency",
  candidate_name: "Amani Mfano",
  party_name: null,
  station_count: 1,
};

const BALLOT: Candidate[] = [
  {
    id: "c1",
    name: "Amani Mfano",
    party: "Civic Path",
    color: "blue",
    sort_order: 1,
    source: "owner",
  },
  { id: "c2", name: "Kamau Mfano", party: null, color: null, sort_order: 2, source: "agent" },
];

const CAMPAIGN: RacesCampaign = { plan_tier: "candidate" };

function renderView(
  capabilities: string[] = ["agents.manage"],
  campaign: RacesCampaign = CAMPAIGN,
) {
  const loadCampaign = vi.fn(async () => campaign);
  render(
    <RacesView
      campaignId="cmp-1"
      campaign={campaign}
      loadCampaign={loadCampaign}
      has={(capability) => capabilities.includes(capability)}
      raceAccent={() => "#059669"}
      planBadge={() => <span>Candidate plan</span>}
    />,
  );
  return { loadCampaign };
}

const candidateRow = (name: string) =>
  screen
    .getAllByTestId("ballot-candidate")
    .find((row) => row.textContent?.includes(name)) as HTMLElement;

beforeEach(() => {
  vi.mocked(listRaces)
    .mockReset()
    .mockResolvedValue({ races: [RACE], count: 1 });
  vi.mocked(listCandidates).mockReset().mockResolvedValue({ candidates: BALLOT, count: 2 });
  for (const write of [updateRace, addCandidate, updateCandidate, removeCandidate])
    vi.mocked(write).mockReset();
});
afterEach(cleanup);

describe("races screen", () => {
  it("shows each race with its own candidate, its scope and its ballot", async () => {
    renderView();
    const card = await screen.findByTestId("race-card");
    expect(within(card).getByText("Form 35A")).toBeInTheDocument();
    expect(within(card).getByTestId("race-own-candidate")).toHaveTextContent(
      "Your candidate: Amani Mfano · no party set",
    );
    expect(within(card).getByText("1 station in scope")).toBeInTheDocument();
    expect(await within(card).findAllByTestId("ballot-candidate")).toHaveLength(2);
    expect(candidateRow("Kamau Mfano")).toHaveTextContent("field-added");
    expect(candidateRow("Amani Mfano")).toHaveTextContent("Amani Mfano · Civic Path");
    expect(candidateRow("Amani Mfano")).not.toHaveTextContent("field-added");
    expect(screen.getByText(/Contesting more than one position\?/)).toBeInTheDocument();
  });

  it("offers the race's Edit only to users who manage agents, but the ballot to everyone", async () => {
    renderView(["campaign.read"]);
    const card = await screen.findByTestId("race-card");
    await within(card).findAllByTestId("ballot-candidate");
    expect(within(card).getAllByRole("button", { name: "Edit" })).toHaveLength(2); // the two ballot rows
    expect(screen.getByRole("textbox", { name: "New candidate name" })).toBeInTheDocument();
  });

  it("shows a party race's badge and note", async () => {
    renderView(["agents.manage"], {
      plan_tier: "party",
      party_account_id: "pty-1",
      party_name: "Civic Path Alliance",
    });
    expect(await screen.findByText("Part of Civic Path Alliance")).toBeInTheDocument();
    // The note waits for the race list, which may arrive after the campaign.
    expect(await screen.findByText("This race is part of Civic Path Alliance")).toBeInTheDocument();
  });

  it("adds a trimmed candidate, leaves a blank party out, clears the inputs and reloads", async () => {
    vi.mocked(addCandidate).mockResolvedValue({ ...BALLOT[1], id: "c3" });
    renderView();
    const user = userEvent.setup();
    const nameInput = await screen.findByRole("textbox", { name: "New candidate name" });
    const add = screen.getByRole("button", { name: "Add" });
    await user.type(nameInput, "   ");
    expect(add).toBeDisabled();
    await user.keyboard("{Enter}");
    expect(addCandidate).not.toHaveBeenCalled();

    await user.type(nameInput, "Wafula Mfano  ");
    await user.type(screen.getByRole("textbox", { name: "New candidate party" }), "  {Enter}");
    expect(addCandidate).toHaveBeenCalledWith("cmp-1", "race-1", { name: "Wafula Mfano" });
    await waitFor(() => expect(nameInput).toHaveValue(""));
    expect(listCandidates).toHaveBeenCalledTimes(2);
    expect(listRaces).toHaveBeenCalledTimes(2);
  });

  it("shows a failed add in the race's block", async () => {
    vi.mocked(addCandidate).mockRejectedValue(
      new RequestError("Kamau Mfano is already on this ballot."),
    );
    renderView();
    const user = userEvent.setup();
    await user.type(
      await screen.findByRole("textbox", { name: "New candidate name" }),
      "Kamau Mfano",
    );
    await user.click(screen.getByRole("button", { name: "Add" }));
    expect(await within(screen.getByTestId("race-card")).findByRole("alert")).toHaveTextContent(
      "Kamau Mfano is already on this ballot.",
    );
    expect(screen.getByRole("textbox", { name: "New candidate name" })).toHaveValue("Kamau Mfano");
  });

  it("edits a ballot candidate: automatic colour is sent as empty, a blank party as empty", async () => {
    vi.mocked(updateCandidate).mockResolvedValue();
    renderView();
    const user = userEvent.setup();
    await screen.findAllByTestId("ballot-candidate");
    await user.click(within(candidateRow("Amani Mfano")).getByRole("button", { name: "Edit" }));
    const sheet = await screen.findByTestId("candidate-sheet");
    expect(within(sheet).getByRole("heading", { name: "Edit candidate" })).toBeInTheDocument();
    const fullName = within(sheet).getByRole("textbox", { name: "Full name" });
    expect(fullName).toHaveFocus();
    expect(fullName).toHaveValue("Amani Mfano");
    const colours = within(sheet).getByRole("radiogroup", { name: "Chart colour" });
    expect(within(colours).getByRole("radio", { name: "Blue" })).toHaveAttribute(
      "aria-checked",
      "true",
    );
    await user.click(within(colours).getByRole("radio", { name: "Automatic" }));
    await user.clear(within(sheet).getByRole("textbox", { name: "Party" }));
    await user.type(within(sheet).getByRole("textbox", { name: "Party" }), "   ");
    await user.click(within(sheet).getByRole("button", { name: "Save" }));
    expect(updateCandidate).toHaveBeenCalledWith("cmp-1", "race-1", "c1", {
      name: "Amani Mfano",
      party: "",
      color: "",
    });
    await waitFor(() => expect(screen.queryByTestId("candidate-sheet")).not.toBeInTheDocument());
    expect(listRaces).toHaveBeenCalledTimes(2);
  });

  it("keeps the sheet open with the message when a removal fails, and refuses a blank name", async () => {
    vi.mocked(removeCandidate).mockRejectedValue(new RequestError("Not allowed"));
    renderView();
    const user = userEvent.setup();
    await screen.findAllByTestId("ballot-candidate");
    await user.click(within(candidateRow("Kamau Mfano")).getByRole("button", { name: "Edit" }));
    const sheet = await screen.findByTestId("candidate-sheet");
    await user.click(within(sheet).getByRole("button", { name: "Remove from ballot" }));
    expect(await within(sheet).findByRole("alert")).toHaveTextContent("Not allowed");
    // The block behind the sheet shows it too (hidden from assistive technology while the sheet is open).
    expect(
      within(screen.getByTestId("race-card")).getByRole("alert", { hidden: true }),
    ).toHaveTextContent("Not allowed");

    await user.clear(within(sheet).getByRole("textbox", { name: "Full name" }));
    await user.type(within(sheet).getByRole("textbox", { name: "Full name" }), "  {Enter}");
    expect(within(sheet).getByRole("button", { name: "Save" })).toBeDisabled();
    expect(updateCandidate).not.toHaveBeenCalled();
  });

  it("edits the race's own candidate and shows a failure at the top of the screen", async () => {
    vi.mocked(updateRace).mockRejectedValueOnce(new RequestError("Failed to update the race"));
    renderView();
    const user = userEvent.setup();
    await user.click(
      within(await screen.findByTestId("race-card")).getAllByRole("button", { name: "Edit" })[0],
    );
    const sheet = await screen.findByTestId("candidate-sheet");
    expect(within(sheet).getByRole("heading", { name: "Your candidate" })).toBeInTheDocument();
    expect(
      within(sheet).queryByRole("radiogroup", { name: "Chart colour" }),
    ).not.toBeInTheDocument();
    const fullName = within(sheet).getByRole("textbox", { name: "Full name" });
    await user.clear(fullName);
    await user.type(fullName, " Zawadi Mfano {Enter}");
    expect(updateRace).toHaveBeenLastCalledWith("cmp-1", "race-1", {
      candidate_name: "Zawadi Mfano",
      party_name: "",
    });
    expect(await within(sheet).findByRole("alert")).toHaveTextContent("Failed to update the race");
    expect(screen.getAllByRole("alert", { hidden: true })).toHaveLength(2);

    vi.mocked(updateRace).mockResolvedValueOnce({ ...RACE, candidate_name: "Zawadi Mfano" });
    vi.mocked(listRaces).mockResolvedValue({
      races: [{ ...RACE, candidate_name: "Zawadi Mfano" }],
      count: 1,
    });
    await user.click(within(sheet).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByTestId("candidate-sheet")).not.toBeInTheDocument());
    expect(await screen.findByText("Zawadi Mfano")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("shows a load failure and keeps the races it had", async () => {
    const { loadCampaign } = renderView();
    await screen.findByTestId("race-card");
    vi.mocked(listRaces).mockRejectedValueOnce(new RequestError("Failed to load races"));
    await userEvent.setup().click(screen.getByRole("button", { name: "Refresh" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Failed to load races");
    expect(screen.getByTestId("race-card")).toBeInTheDocument();
    expect(loadCampaign).toHaveBeenCalledTimes(2);
  });

  it.each([
    { known: "the shell knows the campaign", shell: CAMPAIGN, alert: null },
    { known: "no campaign is known", shell: null, alert: "Failed to fetch campaign" },
  ])(
    "shows the saved races offline when the campaign record cannot be read: $known",
    async ({ shell, alert }) => {
      render(
        <RacesView
          campaignId="cmp-1"
          campaign={shell}
          loadCampaign={() => Promise.reject(new RequestError("Failed to fetch campaign"))}
          has={() => false}
          raceAccent={() => "#059669"}
          planBadge={() => <span>Candidate plan</span>}
        />,
      );
      expect(await screen.findByTestId("race-card")).toHaveTextContent("Amani Mfano");
      if (alert) expect(await screen.findByRole("alert")).toHaveTextContent(alert);
      else expect(screen.queryByRole("alert")).toBeNull();
    },
  );
});

describe("races route", () => {
  it.each([
    { capabilities: ["campaign.read", "agents.manage"], raceEdits: 1 },
    { capabilities: ["campaign.read"], raceEdits: 0 },
  ])(
    "reads the capabilities $capabilities and the campaign from the shell",
    async ({ capabilities, raceEdits }) => {
      vi.mocked(getCampaign)
        .mockReset()
        .mockResolvedValue({ id: "cmp-1", plan_tier: "candidate" } as Campaign);
      render(
        <MemoryRouter initialEntries={["/campaigns/cmp-1/races"]}>
          <CampaignContext.Provider
            value={{
              campaignId: "cmp-1",
              loaded: true,
              campaign: { id: "cmp-1", plan_tier: "party", party_account_id: "p1" } as Campaign,
            }}
          >
            <CapabilityContext.Provider value={capabilityValue("member", capabilities, true)}>
              <Routes>
                <Route path="/campaigns/:campaignId/races" element={<RacesScreen />} />
              </Routes>
            </CapabilityContext.Provider>
          </CampaignContext.Provider>
        </MemoryRouter>,
      );
      const card = await screen.findByTestId("race-card");
      await within(card).findAllByTestId("ballot-candidate");
      // Two Edit buttons for the ballot rows, one more for the race itself.
      expect(within(card).getAllByRole("button", { name: "Edit" })).toHaveLength(2 + raceEdits);
      expect(getCampaign).toHaveBeenCalledWith("cmp-1");
    },
  );
});
