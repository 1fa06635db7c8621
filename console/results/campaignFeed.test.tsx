import { act, cleanup, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { MemoryRouter, Route, Routes } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useShellSnapshot } from "./campaignFeedContext";
import { CampaignFeedProvider } from "./CampaignFeedProvider";
import { useRaceFeed } from "./dashboard/useRaceFeed";
import { normaliseSnapshot } from "./snapshot";

vi.mock("./snapshot", async (original) => ({
  ...(await original<typeof import("./snapshot")>()),
  fetchDashboardSnapshot: vi.fn(async () => normaliseSnapshot({ pending_conflicts: 1 })),
}));
vi.mock("../api", async (original) => ({
  ...(await original<typeof import("../api")>()),
  getAccessToken: vi.fn(async () => "token-1"),
}));

/** The browser's event stream, recorded: every stream opened, and whether it was closed. */
class RecordedEventSource {
  static all: RecordedEventSource[] = [];
  onmessage: ((event: MessageEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  closed = false;
  constructor(readonly url: string) {
    RecordedEventSource.all.push(this);
  }
  close() {
    this.closed = true;
  }
  push(conflicts: number) {
    const payload = { pending_conflicts: conflicts };
    this.onmessage?.(
      new MessageEvent("message", { data: JSON.stringify({ type: "snapshot", payload }) }),
    );
  }
}
const openStreams = () => RecordedEventSource.all.filter((source) => !source.closed);

function ShellBadge({ campaignId }: { campaignId: string }) {
  const snapshot = useShellSnapshot(campaignId);
  return <p>shell {snapshot?.pending_conflicts ?? "none"}</p>;
}

function Dashboard({ campaignId, raceId }: { campaignId: string; raceId?: string }) {
  const feed = useRaceFeed(campaignId, raceId);
  return <p>dashboard {feed.data?.pending_conflicts ?? "none"}</p>;
}

function renderCampaign(raceId?: string) {
  render(
    <StrictMode>
      <MemoryRouter initialEntries={["/campaigns/c1"]}>
        <Routes>
          <Route
            path="/campaigns/:campaignId"
            element={
              <CampaignFeedProvider>
                <ShellBadge campaignId="c1" />
                <Dashboard campaignId="c1" raceId={raceId} />
              </CampaignFeedProvider>
            }
          />
        </Routes>
      </MemoryRouter>
    </StrictMode>,
  );
}

beforeEach(() => {
  RecordedEventSource.all = [];
  vi.stubGlobal("EventSource", RecordedEventSource);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("the campaign's shared feed", () => {
  it("under StrictMode keeps one live stream that moves both the shell and the unfiltered dashboard", async () => {
    renderCampaign();
    await screen.findByText("shell 1");
    expect(screen.getByText("dashboard 1")).toBeInTheDocument();
    await vi.waitFor(() => expect(openStreams()).toHaveLength(1));
    const [stream] = openStreams();
    expect(stream.url).toContain(
      "/api/tallyvane/campaigns/c1/dashboard/stream?access_token=token-1",
    );
    expect(stream.url).not.toContain("race=");

    act(() => stream.push(5));
    expect(screen.getByText("shell 5")).toBeInTheDocument();
    expect(screen.getByText("dashboard 5")).toBeInTheDocument();
  });

  it("a dashboard filtered to a race runs its own stream beside the shell's", async () => {
    renderCampaign("r2");
    await vi.waitFor(() => expect(openStreams()).toHaveLength(2));
    const shell = openStreams().find((source) => !source.url.includes("race="));
    const race = openStreams().find((source) => source.url.endsWith("race=r2"));
    expect(shell).toBeDefined();
    expect(race).toBeDefined();

    act(() => race!.push(7));
    expect(screen.getByText("dashboard 7")).toBeInTheDocument();
    expect(screen.queryByText("shell 7")).not.toBeInTheDocument();
    act(() => shell!.push(3));
    expect(screen.getByText("shell 3")).toBeInTheDocument();
    expect(screen.getByText("dashboard 7")).toBeInTheDocument();
  });

  it("stops its stream when the campaign closes", async () => {
    renderCampaign();
    await vi.waitFor(() => expect(openStreams()).toHaveLength(1));
    cleanup();
    expect(openStreams()).toHaveLength(0);
  });
});
