import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SetupChecklist } from "./checklist";
import { loadSetupChecklist, saveSetupSkips } from "./checklistApi";
import { SetupChecklistPanel } from "./SetupChecklistPanel";

vi.mock("./checklistApi", () => ({ loadSetupChecklist: vi.fn(), saveSetupSkips: vi.fn() }));

const load = vi.mocked(loadSetupChecklist);
const save = vi.mocked(saveSetupSkips);

const ADMIN = ["agents.manage", "members.manage", "campaign.settings", "field.read"];

function answer(
  setup: Record<string, boolean>,
  skipped: string[] = [],
  hidden = false,
): SetupChecklist {
  return { setup, skipped, hidden, counts: {} };
}

function renderCard(
  capabilities: string[] = ADMIN,
  campaignId = "cmp-1",
  fieldModule: boolean | undefined = false,
) {
  return render(
    <MemoryRouter>
      <SetupChecklistPanel
        campaignId={campaignId}
        fieldModule={fieldModule}
        campaignLoaded
        has={(capability) => capabilities.includes(capability)}
        capabilitiesLoaded
      />
    </MemoryRouter>,
  );
}

const step = (key: string) => screen.getByTestId(`setup-step-${key}`);

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

beforeEach(() => {
  load.mockReset();
  save.mockReset();
  window.localStorage.clear();
});
afterEach(cleanup);

describe("setup checklist card", () => {
  it("shows the groups, the next step and the owner's steps", async () => {
    load.mockResolvedValue(answer({ office_staff: true }));
    renderCard();
    expect(await screen.findByText("Get your campaign ready")).toBeInTheDocument();
    expect(
      screen.getByText(
        "Next: add your polling agents. This guide disappears once everything is done.",
      ),
    ).toBeInTheDocument();
    expect(screen.getByText("1 done · 6 steps")).toBeInTheDocument();
    // The first incomplete group is open.
    expect(screen.getByRole("button", { name: /Your team/ })).toHaveAttribute(
      "aria-expanded",
      "true",
    );
    expect(step("office_staff")).toHaveAttribute("data-state", "done");
    expect(within(step("office_staff")).getByText("Done")).toBeInTheDocument();
    expect(
      within(step("polling_agents")).getByRole("link", { name: "Add agents" }),
    ).toHaveAttribute("href", "/campaigns/cmp-1/people?duty=agents");
    expect(screen.queryByTestId("setup-step-ballot_candidates")).not.toBeInTheDocument();
  });

  it("opens and closes groups by their headers", async () => {
    load.mockResolvedValue(answer({}));
    renderCard();
    const user = userEvent.setup();
    const race = await screen.findByRole("button", { name: /Your race/ });
    await user.click(race);
    expect(race).toHaveAttribute("aria-expanded", "true");
    expect(screen.getByRole("button", { name: /Your team/ })).toHaveAttribute(
      "aria-expanded",
      "false",
    );
    await user.click(race);
    expect(screen.queryAllByRole("button", { expanded: true })).toHaveLength(0);
  });

  it("skips a step at once, takes the server's answer, and undoes it", async () => {
    load.mockResolvedValue(answer({}));
    const saved = deferred<SetupChecklist>();
    save.mockReturnValueOnce(saved.promise);
    renderCard();
    const user = userEvent.setup();
    await user.click(
      within(await screen.findByTestId("setup-step-polling_agents")).getByRole("button", {
        name: "Skip",
      }),
    );
    expect(save).toHaveBeenCalledWith("cmp-1", ["polling_agents"]);
    expect(step("polling_agents")).toHaveAttribute("data-state", "skipped");
    // A second skip while the save runs is ignored.
    await user.click(within(step("office_staff")).getByRole("button", { name: "Skip" }));
    expect(save).toHaveBeenCalledTimes(1);
    await act(async () => saved.resolve(answer({}, ["polling_agents"])));
    expect(screen.getByText("0 done · 1 not needed · 6 steps")).toBeInTheDocument();

    save.mockResolvedValueOnce(answer({}, []));
    await user.click(within(step("polling_agents")).getByRole("button", { name: "Undo" }));
    expect(save).toHaveBeenLastCalledWith("cmp-1", []);
    await waitFor(() => expect(step("polling_agents")).toHaveAttribute("data-state", "pending"));
    expect(step("office_staff")).toHaveAttribute("data-state", "next");
  });

  it.each([
    { failure: new Error("Checklist is locked"), shown: "Checklist is locked" },
    { failure: new Error(""), shown: "Could not save that" },
  ])("restores the step and shows '$shown' when a save fails", async ({ failure, shown }) => {
    load.mockResolvedValue(answer({}, ["office_staff"]));
    save.mockRejectedValueOnce(failure);
    renderCard();
    const user = userEvent.setup();
    await user.click(
      within(await screen.findByTestId("setup-step-office_staff")).getByRole("button", {
        name: "Undo",
      }),
    );
    expect(await screen.findByRole("alert")).toHaveTextContent(shown);
    expect(step("office_staff")).toHaveAttribute("data-state", "skipped");
  });

  it("hides for the rest of the visit once the last step is skipped", async () => {
    const nearlyDone = answer({
      office_staff: true,
      polling_agents: true,
      ballot_candidates: true,
      election_date: true,
      forms_and_guides: true,
    });
    load.mockResolvedValue(nearlyDone);
    save.mockResolvedValueOnce(answer(nearlyDone.setup, ["stations_assigned"]));
    renderCard();
    const user = userEvent.setup();
    // The only incomplete group is open from the start.
    expect(await screen.findByRole("button", { name: /Vote protection/ })).toHaveAttribute(
      "aria-expanded",
      "true",
    );
    await user.click(within(step("stations_assigned")).getByRole("button", { name: "Skip" }));
    await waitFor(() => expect(screen.queryByTestId("setup-checklist")).not.toBeInTheDocument());
    // A later reload that finds a pending step, or that fails (offline), does not bring it back.
    load.mockResolvedValue(answer({}));
    await act(async () => window.dispatchEvent(new Event("focus")));
    expect(screen.queryByTestId("setup-checklist")).not.toBeInTheDocument();
    load.mockRejectedValue(new Error("Failed to load setup status"));
    await act(async () => window.dispatchEvent(new Event("focus")));
    expect(load).toHaveBeenCalledTimes(3);
    expect(screen.queryByText("Setup status unavailable.")).not.toBeInTheDocument();
  });

  it("loads again when the window regains focus", async () => {
    load.mockResolvedValueOnce(answer({}));
    renderCard();
    await screen.findByTestId("setup-step-polling_agents");
    load.mockResolvedValueOnce(answer({ polling_agents: true }));
    await act(async () => window.dispatchEvent(new Event("focus")));
    await waitFor(() => expect(step("polling_agents")).toHaveAttribute("data-state", "done"));
    expect(load).toHaveBeenCalledTimes(2);
  });

  it("without campaign settings shows owner steps as owner actions and offers no skips", async () => {
    load.mockResolvedValue(answer({}));
    renderCard(["agents.manage"]);
    expect(await screen.findByText("Get your campaign ready")).toBeInTheDocument();
    expect(within(step("office_staff")).getByText("Owner action required")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Skip" })).not.toBeInTheDocument();
  });

  it("is dismissed for this campaign on this device and then loads nothing", async () => {
    load.mockResolvedValue(answer({}));
    const { unmount } = renderCard();
    const user = userEvent.setup();
    await user.click(await screen.findByRole("button", { name: "Dismiss" }));
    expect(screen.queryByTestId("setup-checklist")).not.toBeInTheDocument();
    expect(window.localStorage.getItem("tallyvane:onboarding-dismissed:v2:cmp-1")).toBe("1");
    unmount();
    load.mockClear();
    renderCard();
    expect(screen.queryByTestId("setup-checklist")).not.toBeInTheDocument();
    expect(load).not.toHaveBeenCalled();
  });

  it.each([
    { name: "a hidden answer", capabilities: ADMIN, reply: answer({}, [], true) },
    {
      name: "a user with only field data",
      capabilities: ["field.read", "campaign.read"],
      reply: answer({}),
    },
    {
      name: "everything settled",
      capabilities: ["agents.manage"],
      reply: answer({ polling_agents: true, ballot_candidates: true, stations_assigned: true }, [
        "office_staff",
        "election_date",
        "forms_and_guides",
      ]),
    },
  ])("renders nothing for $name", async ({ capabilities, reply }) => {
    load.mockResolvedValue(reply);
    renderCard(capabilities);
    await waitFor(() => expect(load).toHaveBeenCalled());
    await act(async () => undefined);
    expect(screen.queryByTestId("setup-checklist")).not.toBeInTheDocument();
  });

  it("tells every user, even one with only field data, when the status cannot be loaded, and retries", async () => {
    load.mockRejectedValueOnce(new Error("offline"));
    renderCard(["field.read"]);
    expect(await screen.findByText("Setup status unavailable.")).toBeInTheDocument();
    load.mockResolvedValueOnce(answer({}));
    await userEvent.setup().click(screen.getByRole("button", { name: "Retry" }));
    await waitFor(() =>
      expect(screen.queryByText("Setup status unavailable.")).not.toBeInTheDocument(),
    );
    expect(load).toHaveBeenCalledTimes(2);
  });
});
