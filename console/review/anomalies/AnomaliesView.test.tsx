import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { json, server } from "../fakeApiForTests";
import { AnomaliesView } from "./AnomaliesView";
import type { AnomalyAlert } from "./records";

vi.mock("../../api", async (original) => ({
  ...(await original<typeof import("../../api")>()),
  apiFetch: (await import("../fakeApiForTests")).fakeApiFetch,
}));

const EXPECTED = [1, 2, 3, 4, 5, 6, 7, 8, 9].map((d) => Math.log10(1 + 1 / d));

let alerts: AnomalyAlert[];
let listStatus = 200;

beforeEach(() => {
  listStatus = 200;
  alerts = [
    {
      id: "a1",
      campaign_id: "c1",
      area_level: "county",
      area_id: 47,
      alert_type: "benfords_law",
      severity: "warning",
      title: "First digits drift in county 47",
      description: "The first digits stray from the expected shares.",
      confidence: 0.736,
      details: {
        observed: EXPECTED,
        expected: EXPECTED,
        chi_square: 3.2,
        p_value: 0.92,
        sample_size: 1500,
      },
      resolved: false,
      created_at: new Date().toISOString(),
    },
  ];
  server.requests = [];
  server.handle = (method, path) => {
    const url = new URL(path, "http://x");
    const base = "/api/tallyvane/campaigns/c1/anomalies";
    if (url.pathname === base) {
      if (listStatus !== 200) return json({ error: "no" }, listStatus);
      const resolved = url.searchParams.get("resolved");
      return json({
        alerts: alerts.filter((a) => resolved === null || String(a.resolved) === resolved),
      });
    }
    if (url.pathname === `${base}/summary`) {
      return json({
        total: 5,
        unresolved: 3,
        by_severity: { critical: 1, emergency: 2 },
        by_type: {},
      });
    }
    const action = new RegExp(`^${base}/([^/]+)/(acknowledge|resolve)$`).exec(url.pathname);
    if (action && method === "POST") {
      const alert = alerts.find((a) => a.id === action[1])!;
      if (action[2] === "acknowledge") alert.acknowledged_at = new Date().toISOString();
      else alert.resolved = true;
      return json({ alert });
    }
    return json({}, 404);
  };
});

afterEach(cleanup);

const listPaths = () =>
  server.requests
    .filter((r) => r.path.startsWith("/api/tallyvane/campaigns/c1/anomalies?"))
    .map((r) => r.path.split("?")[1]);

describe("anomalies view", () => {
  it("shows the tiles, filters and clears, and charts a first-digit alert", async () => {
    render(<AnomaliesView campaignId="c1" can={() => true} onChanged={() => undefined} />);
    await screen.findByRole("button", { name: /^Open alert.*First digits drift in county 47/ });
    expect(screen.getByText("unresolved critical").closest("div")).toHaveTextContent(
      "Critical3unresolved critical",
    );
    expect(screen.getByText("county #47")).toBeInTheDocument();
    expect(screen.getByText("Confidence 74%")).toBeInTheDocument();

    await userEvent.selectOptions(
      screen.getByRole("combobox", { name: "Filter by severity" }),
      "critical",
    );
    await userEvent.click(screen.getByRole("button", { name: "Clear" }));
    await waitFor(() => expect(listPaths().at(-1)).toBe("resolved=false&limit=100"));
    expect(listPaths()).toContain("severity=critical&resolved=false&limit=100");

    await userEvent.click(
      screen.getByRole("button", { name: /^Open alert.*First digits drift in county 47/ }),
    );
    const panel = await screen.findByTestId("alert-panel");
    expect(within(panel).getByText("Warning · Benford's Law")).toBeInTheDocument();
    expect(within(panel).getByTestId("benford-footer")).toHaveTextContent(
      "chi-square 3.20 · p 0.920 · n 1,500 · worst digit deviation 0.0%",
    );
    expect(within(panel).getByText("1,500 vote counts sampled")).toBeInTheDocument();
  });

  it("acknowledges, then resolves only with notes", async () => {
    const onChanged = vi.fn();
    render(<AnomaliesView campaignId="c1" can={() => true} onChanged={onChanged} />);
    await userEvent.click(await screen.findByRole("button", { name: /^Open alert/ }));
    let panel = await screen.findByTestId("alert-panel");
    await userEvent.click(within(panel).getByRole("button", { name: "Acknowledge" }));
    await waitFor(() => expect(screen.queryByTestId("alert-panel")).toBeNull());
    expect(onChanged).toHaveBeenCalledTimes(1);
    await screen.findByText("Acknowledged");

    await userEvent.click(screen.getByRole("button", { name: /^Open alert/ }));
    panel = await screen.findByTestId("alert-panel");
    expect(within(panel).queryByRole("button", { name: "Acknowledge" })).toBeNull();
    const resolve = within(panel).getByRole("button", { name: "Resolve" });
    expect(resolve).toBeDisabled();
    await userEvent.type(
      within(panel).getByRole("textbox", { name: "Resolution notes" }),
      " Recount matched. ",
    );
    await userEvent.click(resolve);
    await waitFor(() => expect(screen.queryByTestId("alert-panel")).toBeNull());
    expect(
      server.requests.at(-3)?.body ??
        server.requests.find((r) => r.path.endsWith("/resolve"))?.body,
    ).toEqual({
      notes: "Recount matched.",
    });
    expect(await screen.findByText("No unresolved alerts")).toBeInTheDocument();
  });

  it.each([
    [
      403,
      "Anomaly feed unavailable",
      "Your session expired or this campaign is restricted. Sign in again to load alerts.",
    ],
    [502, "Anomaly service unreachable", "Anomaly service is unreachable. Try again in a moment."],
  ])("a %s reads %s", async (status, heading, text) => {
    listStatus = status;
    render(<AnomaliesView campaignId="c1" can={() => true} onChanged={() => undefined} />);
    expect(await screen.findByText(heading)).toBeInTheDocument();
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.queryByText("Total")).toBeNull();
  });
});
