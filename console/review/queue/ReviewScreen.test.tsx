import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { OcrResult } from "../ocr";
import { json, server } from "../fakeApiForTests";
import { ReviewScreen } from "./ReviewScreen";

vi.mock("../../api", async (original) => ({
  ...(await original<typeof import("../../api")>()),
  apiFetch: (await import("../fakeApiForTests")).fakeApiFetch,
  useAuth: () => ({ user: { id: "u1", email: "r@x.test", user_metadata: { full_name: "Rev" } } }),
}));

const notices = vi.hoisted(() => ({ success: [] as string[], warning: [] as string[] }));
vi.mock("../../shared", async (original) => ({
  ...(await original<typeof import("../../shared")>()),
  toastSuccess: (text: string) => notices.success.push(text),
  toastWarning: (text: string) => notices.warning.push(text),
}));

function result(n: number, status = "manual_review"): OcrResult {
  return {
    id: `r${n}`,
    campaign_id: "c1",
    station_id: n,
    station_name: `Station ${n}`,
    county_name: "Nairobi",
    ward_name: "Kilimani",
    station_code: `047/${n}`,
    agent_name: "Jane",
    photo_url: "",
    status,
    confidence: 0.5,
    validation_passed: n % 2 === 0,
    created_at: "2027-08-10T06:00:00.000Z",
    updated_at: "2027-08-10T06:00:00.000Z",
  };
}

let stored: OcrResult[];
/** Answers every page whole when set (a server that ignores the limit). */
let wholeList = false;

const listRequests = () =>
  server.requests
    .filter((r) => r.path.startsWith("/api/ocr/campaigns/c1/results?"))
    .map((r) => r.path.replace("/api/ocr/campaigns/c1/results?", ""));

beforeEach(() => {
  stored = [1, 2, 3].map((n) => result(n));
  wholeList = false;
  notices.success = [];
  notices.warning = [];
  server.requests = [];
  server.handle = (method, path) => {
    const url = new URL(path, "http://x");
    if (url.pathname === "/api/ocr/campaigns/c1/results") {
      const status = url.searchParams.get("status");
      const search = url.searchParams.get("search") ?? "";
      const matching = stored.filter(
        (r) => (!status || r.status === status) && (r.station_name ?? "").includes(search),
      );
      const offset = Number(url.searchParams.get("offset") ?? 0);
      const limit = Number(url.searchParams.get("limit") ?? 100);
      const results = wholeList ? matching : matching.slice(offset, offset + limit);
      return json({ results, total: matching.length });
    }
    if (url.pathname === "/api/ocr/campaigns/c1/results/bulk" && method === "POST") {
      return json({ updated: 3, skipped: 2 });
    }
    const single = /^\/api\/ocr\/results\/([^/]+)$/.exec(url.pathname);
    if (single) {
      const record = stored.find((r) => r.id === single[1]);
      return record ? json(record) : json({}, 404);
    }
    if (url.pathname === "/api/tallyvane/campaigns/c1/conflicts/stats") {
      return json({
        total: 4,
        pending: 2,
        auto_resolved: 1,
        manual_resolved: 1,
        same_agent: 0,
        different_agent: 0,
      });
    }
    if (url.pathname === "/api/tallyvane/campaigns/c1/conflicts") return json({ conflicts: [] });
    if (url.pathname === "/api/tallyvane/campaigns/c1/anomalies/summary") {
      return json({ total: 1, unresolved: 1, by_severity: {}, by_type: {} });
    }
    if (url.pathname === "/api/tallyvane/campaigns/c1/anomalies") return json({ alerts: [] });
    if (url.pathname === "/api/tallyvane/campaigns/c1/tallies/recompute") {
      return json({ enqueued: 1 });
    }
    return json({}, 404);
  };
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function Address() {
  const location = useLocation();
  return <output data-testid="address">{location.pathname + location.search}</output>;
}

const REVIEWER = ["results.review", "export"];

function renderScreen(search = "", capabilities: string[] = REVIEWER) {
  const has = (capability: string) => capabilities.includes(capability);
  render(
    <MemoryRouter initialEntries={[`/campaigns/c1/review${search}`]}>
      <Routes>
        <Route
          path="/campaigns/:campaignId/review"
          element={
            <>
              <ReviewScreen campaignId="c1" campaignName="Race" has={has} capabilitiesLoaded />
              <Address />
            </>
          }
        />
      </Routes>
    </MemoryRouter>,
  );
}

const rows = () => screen.getAllByTestId("queue-row");
const address = () => screen.getByTestId("address").textContent;

describe("review inbox tabs", () => {
  it("lists the results needing review, counts them and opens the first", async () => {
    renderScreen();
    await screen.findAllByTestId("queue-row");
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Race - review");
    expect(listRequests()[0]).toBe("status=manual_review&limit=100&offset=0");
    expect(rows()[1]).toHaveTextContent("ReviewStation 2Nairobi · Kilimani · 047/2 · Jane");
    expect(rows()[0]).toHaveTextContent("047/1 · Jane · flagged");
    expect(screen.getByText("3 of 3 loaded")).toBeInTheDocument();
    expect(screen.getByTestId("tab-count-needs_review")).toHaveTextContent("3");
    await waitFor(() => expect(address()).toBe("/campaigns/c1/review?result=r1"));
    expect(await screen.findByTestId("reviewer-pane")).toBeInTheDocument();
  });

  it("opens the tab the address names, ignores an unknown one, and keeps the choice in the address", async () => {
    renderScreen("?tab=all");
    await screen.findAllByTestId("queue-row");
    expect(listRequests()[0]).toBe("limit=100&offset=0");
    expect(screen.getByRole("tab", { name: "All" })).toHaveAttribute("aria-selected", "true");

    await userEvent.click(screen.getByRole("tab", { name: "Rejected" }));
    await waitFor(() => expect(address()).toBe("/campaigns/c1/review?tab=rejected"));
    expect(await screen.findByText("No items match this filter yet.")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("tab", { name: /Needs review/ }));
    await waitFor(() => expect(address()).toMatch(/^\/campaigns\/c1\/review(\?result=r1)?$/));
    cleanup();

    renderScreen("?tab=bogus");
    expect(await screen.findByRole("tab", { name: /Needs review/ })).toHaveAttribute(
      "aria-selected",
      "true",
    );
  });

  it("shows a conflicts-only member the one tab, even when the address asks for another", async () => {
    renderScreen("?tab=needs_review", ["campaign.read", "conflicts.resolve"]);
    await waitFor(() => expect(address()).toBe("/campaigns/c1/review?tab=conflicts"));
    const tabs = () =>
      within(screen.getByRole("tablist", { name: "Review inbox" }))
        .getAllByRole("tab")
        .map((tab) => tab.textContent);
    await waitFor(() => expect(tabs()).toEqual(["Conflicts2"]));
    expect(await screen.findByText("No pending conflicts")).toBeInTheDocument();
    expect(listRequests()).toEqual([]);
  });

  it("tells a member without any review capability that the inbox is closed to them", async () => {
    renderScreen("", ["campaign.read"]);
    expect(
      await screen.findByText("You do not have access to review results on this campaign."),
    ).toBeInTheDocument();
    expect(screen.queryAllByRole("tab")).toEqual([]);
    expect(listRequests()).toEqual([]);
  });

  it("recomputes the tallies and says how many stations", async () => {
    renderScreen();
    await userEvent.click(screen.getByRole("button", { name: "Recompute tallies" }));
    expect(
      await screen.findByText(
        "Recomputing 1 station from confirmed results - the dashboard count updates in ~5s.",
      ),
    ).toBeInTheDocument();
  });
});

describe("queue list", () => {
  it("sends one search 300 ms after the last keystroke", async () => {
    vi.useFakeTimers();
    renderScreen();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10);
    });
    const before = listRequests().length;
    const field = screen.getByRole("searchbox", {
      name: "Search the review queue by station name or official code",
    });
    for (const text of ["h", "hi", "hil", "hill"]) {
      fireEvent.change(field, { target: { value: text } });
      await act(async () => {
        await vi.advanceTimersByTimeAsync(200);
      });
    }
    expect(listRequests().length).toBe(before);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(100);
    });
    expect(listRequests().slice(before)).toEqual([
      "status=manual_review&search=hill&limit=100&offset=0",
    ]);
    expect(screen.getByText("No matches")).toBeInTheDocument();
  });

  it("pages by 100 as the cursor walks to the end, and stops at the total", async () => {
    stored = Array.from({ length: 250 }, (_, i) => result(i + 1));
    renderScreen();
    await screen.findByText("100 of 250 loaded");
    const press = (times: number) => {
      for (let i = 0; i < times; i++) fireEvent.keyDown(window, { key: "j" });
    };
    press(99);
    await screen.findByText("200 of 250 loaded");
    press(100);
    await screen.findByText("250 of 250 loaded");
    press(60);
    expect(listRequests()).toEqual([
      "status=manual_review&limit=100&offset=0",
      "status=manual_review&limit=100&offset=100",
      "status=manual_review&limit=100&offset=200",
    ]);
    fireEvent.keyDown(window, { key: "Enter" });
    await waitFor(() => expect(address()).toContain("result=r250"));
  });

  it("moves the cursor with j/k and opens with Enter, but not from the search field or with Command", async () => {
    renderScreen();
    await screen.findAllByTestId("queue-row");
    await waitFor(() => expect(address()).toContain("result=r1"));
    const cursorRow = () => screen.getByTestId("review-queue").querySelector("[data-cursor]");
    fireEvent.keyDown(window, { key: "j" });
    fireEvent.keyDown(window, { key: "ArrowDown" });
    fireEvent.keyDown(window, { key: "k" });
    expect(cursorRow()).toHaveTextContent("Station 2");
    fireEvent.keyDown(window, { key: "j", metaKey: true });
    fireEvent.keyDown(screen.getByRole("searchbox"), { key: "j" });
    expect(cursorRow()).toHaveTextContent("Station 2");
    fireEvent.keyDown(window, { key: "Enter" });
    await waitFor(() => expect(address()).toContain("result=r2"));
  });

  it("caps the bulk selection at 500 with its notices", async () => {
    stored = Array.from({ length: 600 }, (_, i) => result(i + 1));
    wholeList = true;
    renderScreen();
    await screen.findByText("600 of 600 loaded");
    await userEvent.click(screen.getByRole("checkbox", { name: "Select all loaded results" }));
    expect(notices.warning).toEqual(["Selected the first 500 loaded results (per-batch limit)."]);
    expect(screen.getByText("500 selected")).toBeInTheDocument();
    // Row 1 is selected; make room is refused: a row past 500 cannot join.
    fireEvent.scroll(screen.getByTestId("review-queue"), { target: { scrollTop: 0 } });
    await userEvent.click(screen.getByRole("checkbox", { name: "Select Station 1" }));
    expect(screen.getByText("499 selected")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("checkbox", { name: "Select Station 1" }));
    expect(screen.getByText("500 selected")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Clear" }));
    expect(screen.queryByTestId("bulk-bar")).toBeNull();
  });

  it("refuses a 501st row with the limit notice", async () => {
    stored = Array.from({ length: 501 }, (_, i) => result(i + 1));
    wholeList = true;
    renderScreen();
    await screen.findByText("501 of 501 loaded");
    await userEvent.click(screen.getByRole("checkbox", { name: "Select all loaded results" }));
    await userEvent.click(screen.getByRole("checkbox", { name: "Select Station 1" }));
    await userEvent.click(screen.getByRole("checkbox", { name: "Select Station 1" }));
    expect(notices.warning).toEqual(["Selected the first 500 loaded results (per-batch limit)."]);
    // Deselecting and reselecting stays within the cap; a row outside it is refused.
    const scroller = screen.getByTestId("review-queue");
    scroller.scrollTop = 500 * 68;
    fireEvent.scroll(scroller);
    const last = await screen.findByRole("checkbox", { name: "Select Station 501" });
    await userEvent.click(last);
    expect(notices.warning.at(-1)).toBe("You can act on at most 500 results at once.");
    expect(last).not.toBeChecked();
  });

  it("confirms the selection in bulk and says what happened", async () => {
    renderScreen();
    await screen.findAllByTestId("queue-row");
    await userEvent.click(screen.getByRole("checkbox", { name: "Select Station 1" }));
    await userEvent.click(screen.getByRole("checkbox", { name: "Select Station 3" }));
    await userEvent.click(screen.getByRole("button", { name: "Confirm selected" }));
    const dialog = screen.getByTestId("bulk-confirm-dialog");
    expect(dialog).toHaveTextContent("Confirm 2 results?");
    await userEvent.click(within(dialog).getByRole("button", { name: "Confirm results" }));
    await waitFor(() => expect(notices.success).toEqual(["3 confirmed · 2 skipped"]));
    expect(server.requests.find((r) => r.path.endsWith("/results/bulk"))?.body).toEqual({
      ids: ["r1", "r3"],
      action: "confirm",
    });
    expect(screen.queryByTestId("bulk-confirm-dialog")).toBeNull();
    expect(screen.queryByTestId("bulk-bar")).toBeNull();
  });

  it("declines in bulk only with a reason, and keeps the dialog open on failure", async () => {
    const plain = server.handle;
    server.handle = (method, path, body) =>
      path.endsWith("/results/bulk")
        ? json({ error: "Store is busy" }, 503)
        : plain(method, path, body);
    renderScreen();
    await screen.findAllByTestId("queue-row");
    await userEvent.click(screen.getByRole("checkbox", { name: "Select Station 2" }));
    await userEvent.click(screen.getByRole("button", { name: "Decline selected" }));
    const dialog = screen.getByTestId("bulk-decline-dialog");
    const decline = within(dialog).getByRole("button", { name: "Decline results" });
    expect(decline).toBeDisabled();
    await userEvent.type(
      within(dialog).getByRole("textbox", { name: "Reason (required)" }),
      "  blurred ",
    );
    await userEvent.click(decline);
    expect(await within(dialog).findByText("Store is busy")).toBeInTheDocument();
    expect(server.requests.find((r) => r.path.endsWith("/results/bulk"))?.body).toEqual({
      ids: ["r2"],
      action: "reject",
      reason: "blurred",
    });
    expect(screen.getByText("1 selected")).toBeInTheDocument();
  });
});
