import { cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FormFigures, OcrResult } from "../ocr";
import { json, server } from "../fakeApiForTests";
import { ReviewerPane } from "./ReviewerPane";

// The fake service behind the API client, and a signed-in reviewer.
vi.mock("../../api", async (original) => ({
  ...(await original<typeof import("../../api")>()),
  apiFetch: (await import("../fakeApiForTests")).fakeApiFetch,
  useAuth: () => ({
    user: {
      id: "u1",
      email: "amina@x.test",
      user_metadata: { full_name: " Amina Mfano " },
    },
  }),
}));

const FIGURES: FormFigures = {
  station_name: "Hill School",
  station_code: "047/001",
  candidate_votes: [
    { candidate_name: "Amani", votes: 120 },
    { candidate_name: "Baraka", votes: 150 },
    { candidate_name: "Chege", votes: 60 },
  ],
  registered_voters: 684,
  total_votes_cast: 335,
  valid_votes: 330,
  rejected_ballots: 5,
  disputed_ballots: 0,
};

let record: OcrResult;
let campaignCandidate: string;

function baseRecord(patch: Partial<OcrResult> = {}): OcrResult {
  return {
    id: "r1",
    campaign_id: "c1",
    station_id: 7,
    agent_name: "Brian Otieno",
    agent_phone: "+254700000102",
    photo_url: "",
    photo_download_url: "https://photos.test/r1.jpg",
    status: "manual_review",
    confidence: 0.7,
    validation_passed: true,
    roster_candidate_names: ["Amani", "Baraka", "Chege"],
    submission_id: "sub-1",
    extracted_data: structuredClone(FIGURES),
    created_at: "2027-08-10T06:00:00.000Z",
    updated_at: "2027-08-10T06:00:00.000Z",
    ...patch,
  };
}

beforeEach(() => {
  record = baseRecord();
  campaignCandidate = "Amani";
  server.requests = [];
  server.handle = (method, path, body) => {
    if (path === "/api/ocr/results/r1") return json(record);
    if (path === "/api/tallyvane/campaigns/c1") {
      return json({ id: "c1", name: "Race", candidate_name: campaignCandidate });
    }
    if (path === "/api/tallyvane/campaigns/c1/stations") {
      return json({ stations: [{ station_id: 7, registered_voters: 684 }] });
    }
    if (path.endsWith("/confirm")) {
      return json({ ...record, status: "confirmed", evidence_hash: "ab".repeat(20), body });
    }
    if (path.endsWith("/reject")) return json({ ...record, status: "failed" });
    if (path.endsWith("/form-serial")) return json({ duplicate: true, conflicting_station_id: 42 });
    if (method === "GET") return json({ error: "Not found" }, 404);
    return json({}, 500);
  };
});

afterEach(cleanup);

function renderPane(ocrId = "r1", campaignId = "c1", onDecided = vi.fn()) {
  render(
    <MemoryRouter>
      <ReviewerPane campaignId={campaignId} ocrId={ocrId} onDecided={onDecided} />
    </MemoryRouter>,
  );
  return onDecided;
}

const writes = () => server.requests.filter((request) => request.method !== "GET");
const dialog = () => screen.getByTestId("review-confirm-dialog");

describe("reviewer pane states", () => {
  it.each([
    ["a 404", () => json({}, 404), "Form 34A review not found"],
    [
      "a not-found message",
      () => json({ error: "Result notfound" }, 400),
      "Form 34A review not found",
    ],
    ["another failure", () => json({ error: "Database busy" }, 503), "Database busy"],
    ["a bare failure", () => json({}, 503), "Get OCR result failed (503)"],
    [
      "another campaign's record",
      () => json({ ...record, campaign_id: "c2" }),
      "This Form 34A belongs to a different race",
    ],
  ])("opens %s in its state", async (_name, answer, text) => {
    const previous = server.handle;
    server.handle = (method, path, body) =>
      path === "/api/ocr/results/r1" ? answer() : previous(method, path, body);
    renderPane();
    expect(screen.getByText("Loading Form 34A review...")).toBeInTheDocument();
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  it("repeats all three reads on Try again", async () => {
    let fail = true;
    const previous = server.handle;
    server.handle = (method, path, body) =>
      fail && path === "/api/ocr/results/r1" ? json({}, 500) : previous(method, path, body);
    renderPane();
    const retry = await screen.findByRole("button", { name: "Try again" });
    fail = false;
    await userEvent.click(retry);
    expect(await screen.findByTestId("reviewer-pane")).toBeInTheDocument();
    expect(server.requests.map((r) => r.path)).toEqual([
      "/api/tallyvane/campaigns/c1",
      "/api/ocr/results/r1",
      "/api/tallyvane/campaigns/c1/stations",
      "/api/tallyvane/campaigns/c1",
      "/api/ocr/results/r1",
      "/api/tallyvane/campaigns/c1/stations",
    ]);
  });

  it("points a record of another campaign at its own campaign", async () => {
    record = baseRecord({ campaign_id: "c2" });
    renderPane();
    expect(
      await screen.findByRole("link", { name: "Open it in its own campaign" }),
    ).toHaveAttribute("href", "/campaigns/c2/review/r1");
  });
});

describe("reviewing a form", () => {
  it("accepts with changes: the dialog lists them and confirming sends the whole edited form", async () => {
    const onDecided = renderPane();
    await screen.findByTestId("reviewer-pane");
    expect(screen.getByText("Amina Mfano")).toBeInTheDocument();
    expect(screen.getByRole("link", { name: "+254700000102" })).toHaveAttribute(
      "href",
      "tel:+254700000102",
    );
    expect(screen.getByTestId("photo-image")).toHaveAttribute("src", "https://photos.test/r1.jpg");

    const votes = screen.getByRole("textbox", { name: "Votes for Chege" });
    await userEvent.clear(votes);
    expect(votes).toHaveValue("0");
    await userEvent.type(votes, "6a1");
    expect(votes).toHaveValue("61");
    const issues = screen.getByTestId("review-issues");
    expect(issues).toHaveTextContent("1 error must be fixed");
    expect(issues).toHaveTextContent(
      "Sum mismatch: Sum of candidate votes (331) does not match valid votes (330).",
    );
    await userEvent.click(screen.getByRole("button", { name: "Reset changes" }));
    expect(screen.queryByTestId("review-issues")).toBeNull();
    await userEvent.clear(screen.getByRole("textbox", { name: "Votes for Chege" }));
    await userEvent.type(screen.getByRole("textbox", { name: "Votes for Chege" }), "61");
    const valid = screen.getByRole("textbox", { name: "Valid" });
    await userEvent.clear(valid);
    await userEvent.type(valid, "331");
    await userEvent.clear(screen.getByRole("textbox", { name: "Total cast" }));
    await userEvent.type(screen.getByRole("textbox", { name: "Total cast" }), "336");

    await userEvent.click(screen.getByRole("button", { name: "Accept" }));
    const box = within(dialog());
    expect(box.getByText("Changes from AI extraction (3)")).toBeInTheDocument();
    expect(box.getByTestId("review-change-list")).toHaveTextContent("Total votes cast335 → 336");
    expect(box.getByTestId("review-change-list")).toHaveTextContent("Votes - Chege60 → 61");
    expect(box.getByRole("checkbox")).toHaveFocus();
    const submit = box.getByRole("button", { name: "Confirm & submit" });
    expect(submit).toBeDisabled();
    await userEvent.click(box.getByRole("checkbox"));
    await userEvent.click(submit);

    expect(await screen.findByText("Submission confirmed")).toBeInTheDocument();
    expect(screen.getByText(`${"ab".repeat(12)}...`)).toBeInTheDocument();
    expect(screen.getByRole("link", { name: "View chain of custody" })).toHaveAttribute(
      "href",
      "/campaigns/c1/chain/r1",
    );
    const [sent] = writes();
    expect(sent.path).toBe("/api/ocr/results/r1/confirm");
    expect((sent.body as { corrections: FormFigures }).corrections).toMatchObject({
      valid_votes: 331,
      total_votes_cast: 336,
      candidate_votes: [
        { candidate_name: "Amani", votes: 120 },
        { candidate_name: "Baraka", votes: 150 },
        { candidate_name: "Chege", votes: 61 },
      ],
    });
    expect(onDecided).toHaveBeenCalledTimes(1);
  });

  it("seeds the campaign's candidate, sends no corrections untouched, and submits anyway with errors", async () => {
    record = baseRecord({
      extracted_data: { ...FIGURES, candidate_votes: [], total_votes_cast: 999 },
      validation_passed: false,
    });
    renderPane();
    await screen.findByTestId("reviewer-pane");
    expect(screen.getByRole("textbox", { name: "Candidate 1 name" })).toHaveValue("Amani");
    expect(screen.getByTestId("review-banner")).toHaveAttribute("data-tone", "warning");
    await userEvent.click(screen.getByRole("button", { name: "Accept" }));
    const box = within(dialog());
    expect(box.getByText("Changes from AI extraction (1)")).toBeInTheDocument();
    expect(box.getByTestId("review-change-list")).toHaveTextContent("Votes - Amani- → 0");
    expect(box.getByText("Fix before submitting")).toBeInTheDocument();
    await userEvent.click(box.getByRole("checkbox"));
    await userEvent.click(box.getByRole("button", { name: "Submit anyway" }));
    await screen.findByText("Submission confirmed");
    expect(writes()[0].body).toEqual({});
  });

  it("keeps the dialog open with the server's message when confirming fails", async () => {
    const previous = server.handle;
    server.handle = (method, path, body) =>
      path.endsWith("/confirm")
        ? json({ error: "Already decided" }, 409)
        : previous(method, path, body);
    renderPane();
    await userEvent.click(await screen.findByRole("button", { name: "Accept" }));
    await userEvent.click(within(dialog()).getByRole("checkbox"));
    await userEvent.click(within(dialog()).getByRole("button", { name: "Confirm & submit" }));
    expect(await within(dialog()).findByText("Already decided")).toBeInTheDocument();
    expect(screen.getByTestId("review-error")).toHaveTextContent("Already decided");
    await userEvent.click(within(dialog()).getByRole("button", { name: "Keep editing" }));
    expect(screen.queryByTestId("review-confirm-dialog")).toBeNull();
  });

  it("declines with the trimmed reason", async () => {
    const onDecided = renderPane();
    await userEvent.click(await screen.findByRole("button", { name: "Decline" }));
    const reason = screen.getByPlaceholderText("Why decline? (e.g. blurry, torn)");
    const send = screen.getByRole("button", { name: "Decline" });
    expect(send).toBeDisabled();
    await userEvent.type(reason, "  torn photo ");
    await userEvent.click(send);
    expect(await screen.findByText("Submission rejected")).toBeInTheDocument();
    expect(writes()).toEqual([
      { method: "PUT", path: "/api/ocr/results/r1/reject", body: { reason: "torn photo" } },
    ]);
    expect(onDecided).toHaveBeenCalled();
  });

  it("warns when the form serial is already recorded on another station", async () => {
    renderPane();
    const panel = await screen.findByTestId("form-serial-panel");
    await userEvent.type(within(panel).getByPlaceholderText("e.g. 0421887"), " 0421887 {Enter}");
    expect(await within(panel).findByRole("alert")).toHaveTextContent(
      "Warning: this serial is already recorded on station 42. One official form cannot belong to two stations - check the photographed forms. A duplicate-serial alert has been raised.",
    );
    expect(writes()).toEqual([
      {
        method: "POST",
        path: "/api/tallyvane/campaigns/c1/submissions/sub-1/form-serial",
        body: { form_serial: "0421887" },
      },
    ]);
  });

  it("offers the figures' places on the photo as regions the reviewer can remove", async () => {
    record = baseRecord({
      form_regions: [
        { label: "Valid votes", x: 0.1, y: 0.5, w: 0.3, h: 0.05 },
        { label: "Broken", x: Number.NaN, y: 0, w: 0.1, h: 0.1 },
      ],
    });
    renderPane();
    const list = await screen.findByTestId("photo-annotation-list");
    expect(
      within(list)
        .getAllByRole("listitem")
        .map((item) => item.textContent),
    ).toEqual([expect.stringContaining("1. Valid votes · 10%, 50%")]);
    await userEvent.click(screen.getByRole("button", { name: "Remove annotation 1" }));
    expect(screen.queryByTestId("photo-annotation-list")).toBeNull();
  });
});

describe("demonstration and decided records", () => {
  it("opens a demo record without a request and refuses its decisions", async () => {
    server.handle = () => json({}, 403);
    renderPane("demo-ocr-1", "demo");
    await screen.findByTestId("reviewer-pane");
    expect(server.requests).toEqual([]);
    expect(screen.getByTestId("photo-unavailable")).toBeInTheDocument();
    expect(screen.getByTestId("review-banner")).toHaveTextContent("Results Review · needs review");
    await userEvent.click(screen.getByRole("button", { name: "Accept" }));
    await userEvent.click(within(dialog()).getByRole("checkbox"));
    await userEvent.click(within(dialog()).getByRole("button", { name: "Confirm & submit" }));
    const refusal =
      "This is the read-only demo workspace. Sign in to review results on your own campaign.";
    expect(await within(dialog()).findByText(refusal)).toBeInTheDocument();
    await userEvent.click(within(dialog()).getByRole("button", { name: "Keep editing" }));

    await userEvent.click(screen.getByRole("button", { name: "Decline" }));
    await userEvent.type(screen.getByPlaceholderText("Why decline? (e.g. blurry, torn)"), "x");
    await userEvent.click(screen.getByRole("button", { name: "Decline" }));
    expect(await screen.findByTestId("review-error")).toHaveTextContent(refusal);
    expect(server.requests).toEqual([]);
  });

  it("shows a decided record read-only", async () => {
    record = baseRecord({
      status: "failed",
      reviewed_by: "Chris Kamau",
      reviewed_at: "not a time",
    });
    renderPane();
    expect(await screen.findByText("This Form 34A has already been rejected.")).toBeInTheDocument();
    expect(screen.getByText("Reviewed at - by Chris Kamau.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Accept" })).toBeDisabled();
    expect(screen.queryByRole("button", { name: "Decline" })).toBeNull();
  });
});
