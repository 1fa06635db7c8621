import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { OcrResult } from "../ocr";
import { ReviewScreen } from "./ReviewScreen";

const server = vi.hoisted(() => ({
  handle: (_method: string, _path: string): Response => new Response("{}", { status: 500 }),
  requests: [] as { method: string; path: string }[],
}));

vi.mock("../../api", async (original) => ({
  ...(await original<typeof import("../../api")>()),
  apiFetch: vi.fn(async (path: string, init: RequestInit = {}) => {
    const method = init.method ?? "GET";
    server.requests.push({ method, path });
    return server.handle(method, path);
  }),
  useAuth: () => ({ user: { id: "u1", email: "r@x.test", user_metadata: { full_name: "Rev" } } }),
}));

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });

function result(id: string, status: string, minute: number): OcrResult {
  return {
    id,
    campaign_id: "c1",
    station_id: minute,
    station_name: `Station ${id}`,
    photo_url: "",
    status,
    confidence: 0.5,
    validation_passed: true,
    extracted_data: {
      station_name: `Station ${id}`,
      station_code: "1",
      candidate_votes: [{ candidate_name: "A", votes: 1 }],
      registered_voters: 0,
      total_votes_cast: 1,
      valid_votes: 1,
      rejected_ballots: 0,
      disputed_ballots: 0,
    },
    created_at: `2027-08-10T06:${String(minute).padStart(2, "0")}:00.000Z`,
    updated_at: "2027-08-10T06:00:00.000Z",
  };
}

let stored: OcrResult[];

beforeEach(() => {
  stored = [
    result("old", "manual_review", 1),
    result("new", "manual_review", 30),
    result("ready", "completed", 20),
    result("done", "confirmed", 40),
  ];
  server.requests = [];
  server.handle = (method, path) => {
    const url = new URL(path, "http://x");
    if (url.pathname === "/api/ocr/campaigns/c1/results") {
      const status = url.searchParams.get("status");
      const results = stored.filter((r) => r.status === status);
      return json({ results, count: results.length, total: results.length });
    }
    const single = /^\/api\/ocr\/results\/([^/]+)(\/confirm)?$/.exec(url.pathname);
    if (single) {
      const record = stored.find((r) => r.id === single[1]);
      if (method === "PUT" && record) {
        record.status = "confirmed";
        return json(record);
      }
      return record ? json(record) : json({}, 404);
    }
    return json({}, 404);
  };
});

afterEach(cleanup);

function Address() {
  const location = useLocation();
  return <output data-testid="address">{location.pathname + location.search}</output>;
}

function renderScreen(search = "") {
  render(
    <MemoryRouter initialEntries={[`/campaigns/c1/review${search}`]}>
      <Routes>
        <Route
          path="/campaigns/:campaignId/review"
          element={
            <>
              <ReviewScreen campaignId="c1" campaignName="Race" canReview />
              <Address />
            </>
          }
        />
      </Routes>
    </MemoryRouter>,
  );
}

const queueNames = () =>
  within(screen.getByRole("list", { name: "Review queue" }))
    .getAllByRole("button")
    .map((button) => button.textContent);

describe("review route", () => {
  it("lists results needing review and ready ones newest first, and opens the first", async () => {
    renderScreen();
    await screen.findByRole("list", { name: "Review queue" });
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Race - review");
    expect(server.requests.slice(0, 2).map((r) => r.path)).toEqual([
      "/api/ocr/campaigns/c1/results?status=manual_review&limit=100&offset=0",
      "/api/ocr/campaigns/c1/results?status=completed&limit=100&offset=0",
    ]);
    expect(queueNames()).toEqual([
      expect.stringMatching(/^Station newReview/),
      expect.stringMatching(/^Station readyReady/),
      expect.stringMatching(/^Station oldReview/),
    ]);
    expect(screen.getByText("3 of 3 loaded")).toBeInTheDocument();
    await waitFor(() =>
      expect(screen.getByTestId("address")).toHaveTextContent("/campaigns/c1/review?result=new"),
    );
    expect(await screen.findByTestId("reviewer-pane")).toBeInTheDocument();
  });

  it("keeps the chosen result in the address, and after a decision refreshes and opens the next", async () => {
    renderScreen("?result=ready");
    await screen.findByTestId("reviewer-pane");
    expect(screen.getByTestId("address")).toHaveTextContent("?result=ready");
    expect(screen.getByRole("button", { name: /^Station ready/ })).toHaveAttribute(
      "aria-current",
      "true",
    );

    await userEvent.click(screen.getByRole("button", { name: /^Station old/ }));
    expect(screen.getByTestId("address")).toHaveTextContent("?result=old");
    await screen.findByRole("textbox", { name: "Name" });
    expect(screen.getByRole("textbox", { name: "Name" })).toHaveValue("Station old");

    await userEvent.click(screen.getByRole("button", { name: "Accept" }));
    const dialog = screen.getByTestId("review-confirm-dialog");
    await userEvent.click(within(dialog).getByRole("checkbox"));
    await userEvent.click(within(dialog).getByRole("button", { name: "Confirm & submit" }));

    // "old" left the queue: the list reloads and the newest remaining result opens.
    await screen.findByText("2 of 2 loaded");
    await waitFor(() => expect(screen.getByTestId("address")).toHaveTextContent("?result=new"));
    expect(await screen.findByRole("textbox", { name: "Name" })).toHaveValue("Station new");
  });

  it("shows the empty queue and the placeholder", async () => {
    stored = [];
    renderScreen();
    expect(await screen.findByText("Nothing to review")).toBeInTheDocument();
    expect(screen.getByText("Select a submission from the queue to review.")).toBeInTheDocument();
  });
});
