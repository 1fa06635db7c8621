import { cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { RouterProvider, createMemoryRouter } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AuthProvider } from "../api";
import { installFakeHost, type FakeHost } from "../api/fakeHostForTests";
import { ThemeProvider } from "../shared";
import { CampaignListScreen } from "./CampaignListScreen";

type Answer = { status?: number; body: unknown };
let answers: Record<string, Answer[] | Answer>;
let host: FakeHost;
const seen: string[] = [];

function campaign(id: string, extra: Record<string, unknown> = {}) {
  return {
    id,
    name: `Campaign ${id}`,
    race_type: "governor",
    candidate_name: `Candidate ${id}`,
    status: "active",
    created_at: "2027-01-01T00:00:00.000Z",
    station_count: 12,
    plan_tier: "candidate",
    race_count: 1,
    ...extra,
  };
}

function answerFor(path: string): Response {
  const entry = answers[path];
  const next = Array.isArray(entry) ? (entry.length > 1 ? entry.shift() : entry[0]) : entry;
  if (!next) return new Response("{}", { status: 404 });
  return new Response(JSON.stringify(next.body), {
    status: next.status ?? 200,
    headers: { "Content-Type": "application/json" },
  });
}

function renderList() {
  const router = createMemoryRouter(
    [
      { path: "/campaigns", element: <CampaignListScreen /> },
      { path: "*", element: <p>elsewhere</p> },
    ],
    { initialEntries: ["/campaigns"] },
  );
  render(
    <ThemeProvider>
      <AuthProvider>
        <RouterProvider router={router} />
      </AuthProvider>
    </ThemeProvider>,
  );
  return router;
}

beforeEach(() => {
  seen.length = 0;
  host = installFakeHost({
    access_token: "a",
    refresh_token: "r",
    expires_at: Math.floor(Date.now() / 1000) + 3600,
    session_id: "s",
  });
  answers = {
    "/api/auth/self/profile": {
      body: {
        user_id: "u",
        email: "amina@x.test",
        full_name: "Amina Mfano",
        role: "campaign_admin",
      },
    },
    "/api/tallyvane/parties": { body: { parties: [] } },
    "/api/flags/evaluate/party_multirace_enabled": { body: { enabled: false } },
    "/api/tallyvane/campaigns/lead-prefill": { body: { found: false } },
  };
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: RequestInfo | URL) => {
      const path = new URL(String(url)).pathname;
      seen.push(path);
      return answerFor(path);
    }),
  );
});

afterEach(() => {
  cleanup();
  host.remove();
  vi.unstubAllGlobals();
});

describe("campaign list", () => {
  it("opens the only campaign's dashboard on first load, replacing the list", async () => {
    answers["/api/tallyvane/campaigns"] = { body: { campaigns: [campaign("solo")], count: 1 } };
    const router = renderList();
    await screen.findByText("elsewhere");
    expect(router.state.location.pathname).toBe("/campaigns/solo/dashboard");
    expect(router.state.historyAction).toBe("REPLACE");
  });

  it("never redirects on Refresh, even to one campaign or none", async () => {
    answers["/api/tallyvane/campaigns"] = [
      { body: { campaigns: [campaign("a"), campaign("b")], count: 2 } },
      { body: { campaigns: [campaign("a")], count: 1 } },
    ];
    const router = renderList();
    expect(await screen.findAllByTestId("workspace-campaign")).toHaveLength(2);
    await userEvent.setup().click(screen.getByRole("button", { name: "Refresh" }));
    await vi.waitFor(() => expect(screen.getAllByTestId("workspace-campaign")).toHaveLength(1));
    expect(router.state.location.pathname).toBe("/campaigns");
  });

  it("sends an account with no campaigns and a lead to the new-campaign path", async () => {
    answers["/api/tallyvane/campaigns"] = { body: { campaigns: [], count: 0 } };
    answers["/api/tallyvane/campaigns/lead-prefill"] = { body: { found: true } };
    const router = renderList();
    await screen.findByText("elsewhere");
    expect(router.state.location.pathname + router.state.location.search).toBe("/new?from=lead");
  });

  it.each([
    {
      name: "a 403 without the two-factor code shows the empty state",
      status: 403,
      body: { error: "no" },
      text: "Start your first campaign",
    },
    {
      name: "a 401 shows the empty state",
      status: 401,
      body: {},
      text: "Start your first campaign",
    },
    {
      name: "the two-factor refusal shows its notice above the empty card",
      status: 403,
      body: { code: "mfa_required" },
      text: "Sign in again to see your campaigns.",
    },
    {
      name: "a server failure shows the error panel",
      status: 500,
      body: {},
      text: "Failed to fetch campaigns",
    },
  ])("$name", async ({ status, body, text }) => {
    answers["/api/tallyvane/campaigns"] = { status, body };
    renderList();
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  it("shows one slate card for an unknown party's races, then the candidate campaign", async () => {
    const member = (id: string) => campaign(id, { party_account_id: "px", plan_tier: "party" });
    answers["/api/tallyvane/campaigns"] = {
      body: { campaigns: [member("a"), member("b"), member("c"), campaign("d")], count: 4 },
    };
    renderList();
    const slate = await screen.findByTestId("workspace-party-group");
    expect(within(slate).getByTestId("workspace-party-name")).toHaveTextContent("Party slate");
    expect(screen.getAllByTestId("workspace-campaign")).toHaveLength(1);
    await userEvent.setup().click(within(slate).getByRole("button", { name: "Show races" }));
    expect(within(slate).getAllByTestId("workspace-party-race")).toHaveLength(3);
  });

  it("explains a profile failure with the stored session's state", async () => {
    answers["/api/auth/self/profile"] = { status: 500, body: { error: "profile store down" } };
    answers["/api/tallyvane/campaigns"] = { body: { campaigns: [], count: 0 } };
    renderList();
    await screen.findByRole("heading", { name: "Could not load your account" });
    const details = screen.getByTestId("account-diagnostics");
    await vi.waitFor(() => expect(details.textContent).toContain("credential: session present"));
    expect(details.textContent).toMatch(
      /^profile store down\napi: http:\/\/127\.0\.0\.1:8787\ncredential: session present; access token expires in \d+s \(expires_at=\d+, now=\d+\)$/,
    );
  });
});
