import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CHART_VIEW_PREFIX } from "../../shared";
import { DebriefScreen } from "./DebriefScreen";
import type { DebriefReport } from "./debriefReport";
import * as reportModule from "./debriefReport";

const VIEW_KEY = `${CHART_VIEW_PREFIX}cmp-1.debrief.warddelta`;

const report: DebriefReport = {
  generated_at: new Date().toISOString(),
  snapshot: false,
  notes: ["12 of 40 stations have no counted result yet."],
  stations_reported: 28,
  stations_total: 40,
  turnout_pct: 61.24,
  has_baseline: true,
  turnout_delta_points: -3.46,
  baseline_turnout_pct: 64.7,
  total_votes: 15234,
  registered_voters: 30120,
  agents_deployed: 31,
  wards: [
    {
      area_id: 11,
      area_name: "Makina",
      under_delivered: true,
      turnout_pct: 55.5,
      turnout_delta_points: -9.1,
      total_votes: 4000,
      supporters_identified: 900,
      supporters_per_100_votes: 22.5,
    },
    { area_id: 12, area_name: " ", turnout_pct: 70, turnout_delta_points: 1.2, total_votes: 100 },
  ],
};

function renderScreen() {
  return render(
    <MemoryRouter initialEntries={["/campaigns/cmp-1/debrief"]}>
      <Routes>
        <Route path="/campaigns/:campaignId/debrief" element={<DebriefScreen />} />
      </Routes>
    </MemoryRouter>,
  );
}

const fetchDebrief = vi.spyOn(reportModule, "fetchDebrief");

beforeEach(() => {
  window.localStorage.clear();
  fetchDebrief.mockReset();
});
afterEach(cleanup);

describe("DebriefScreen", () => {
  it.each([
    { baseline: 64.66666666666667, shown: "vs 64.7% last time" },
    { baseline: 58, shown: "vs 58.0% last time" },
    { baseline: null, shown: "vs 0.0% last time" },
  ])("shows last time's turnout $baseline with one decimal", async ({ baseline, shown }) => {
    fetchDebrief.mockResolvedValue({ ...report, baseline_turnout_pct: baseline });
    renderScreen();
    expect(await screen.findByText(shown)).toBeTruthy();
  });

  it("lays out the cards and, in the table view, every ward with its flag", async () => {
    window.localStorage.setItem(VIEW_KEY, "table");
    fetchDebrief.mockResolvedValue(report);
    renderScreen();

    expect(await screen.findByText("Provisional - still updating")).toBeTruthy();
    expect(screen.getByText("12 of 40 stations have no counted result yet.")).toBeTruthy();
    expect(screen.getByText("61.2%")).toBeTruthy();
    expect(screen.getByText("vs 64.7% last time")).toBeTruthy();
    expect(screen.getByText("15,234")).toBeTruthy();
    expect(screen.getByText("of 30,120 registered")).toBeTruthy();
    expect(screen.getByText("28 / 40")).toBeTruthy();
    expect(screen.getByText("70% coverage")).toBeTruthy();
    expect(screen.getByText("on the roster")).toBeTruthy();

    const table = screen.getByRole("table");
    const headers = within(table)
      .getAllByRole("columnheader")
      .map((cell) => cell.textContent?.trim());
    expect(headers).toEqual([
      "Ward",
      "Turnout",
      "vs last time",
      "Votes",
      "Supporters identified",
      "Per 100 votes",
    ]);
    const makina = within(table).getByText("Makina").closest("tr")!;
    expect(within(makina).getByText("Under-delivered")).toBeTruthy();
    expect(within(makina).getByText("9.1 pts")).toBeTruthy();
    expect(within(makina).getByText("22.5")).toBeTruthy();
    const unnamed = within(table).getByText("Ward 12").closest("tr")!;
    expect(within(unnamed).queryByText("Under-delivered")).toBeNull();
    expect(within(unnamed).getByText("-")).toBeTruthy();
    expect(screen.getByText("2 wards")).toBeTruthy();
  });

  it("remembers the ward view and offers it only with a baseline", async () => {
    fetchDebrief.mockResolvedValue(report);
    renderScreen();
    const group = await screen.findByRole("group", { name: "Ward results view" });
    expect(
      within(group).getByRole("button", { name: "vs baseline" }).getAttribute("aria-pressed"),
    ).toBe("true");
    expect(screen.queryByRole("table")).toBeNull();
    await userEvent.click(within(group).getByRole("button", { name: "Table" }));
    expect(screen.getByRole("table")).toBeTruthy();
    expect(window.localStorage.getItem(VIEW_KEY)).toBe("table");

    cleanup();
    window.localStorage.setItem(VIEW_KEY, "diverging");
    fetchDebrief.mockResolvedValue({
      ...report,
      snapshot: true,
      has_baseline: false,
      support_status_collected: false,
    });
    renderScreen();
    expect(await screen.findByText("Final - frozen when the election closed")).toBeTruthy();
    expect(screen.getByText("No previous election attached")).toBeTruthy();
    expect(screen.queryByRole("group", { name: "Ward results view" })).toBeNull();
    const headers = within(screen.getByRole("table"))
      .getAllByRole("columnheader")
      .map((cell) => cell.textContent?.trim());
    expect(headers).toEqual(["Ward", "Turnout", "vs last time", "Votes"]);
  });

  it.each([
    ["no station reported, even with wards", { ...report, stations_reported: 0 }],
    ["an empty reply", {}],
  ])("shows the empty panel for %s", async (_, reply) => {
    fetchDebrief.mockResolvedValue(reply);
    renderScreen();
    expect(
      await screen.findByText(
        /Once your agents have submitted results and those results are verified/,
      ),
    ).toBeTruthy();
  });

  it("shows only the fixed error panel on failure and loads again on Try again", async () => {
    fetchDebrief.mockRejectedValueOnce(new Error("database is on fire"));
    fetchDebrief.mockResolvedValueOnce({ ...report, stations_total: 0 });
    renderScreen();
    const alert = await screen.findByRole("alert");
    expect(within(alert).getByText("Could not load data")).toBeTruthy();
    expect(within(alert).getByText("Something went wrong loading this view.")).toBeTruthy();
    expect(screen.queryByText(/database is on fire/)).toBeNull();

    await userEvent.click(within(alert).getByRole("button", { name: "Try again" }));
    await waitFor(() => expect(screen.getByText("No stations in scope")).toBeTruthy());
    expect(fetchDebrief).toHaveBeenCalledTimes(2);
    expect(fetchDebrief).toHaveBeenLastCalledWith("cmp-1");
  });
});
