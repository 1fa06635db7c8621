import { cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { server } from "../fakeApiForTests";
import { IncidentsScreen } from "./IncidentsScreen";
import type { Incident } from "./records";

// The fake service behind the API client.
vi.mock("../../api", async (original) => ({
  ...(await original<typeof import("../../api")>()),
  apiFetch: (await import("../fakeApiForTests")).fakeApiFetch,
}));

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

function incident(id: string, patch: Partial<Incident> = {}): Incident {
  return {
    id,
    title: `Report ${id}`,
    incident_type: "delay",
    severity: "medium",
    status: "open",
    station_id: 7,
    submitted_at: "2027-08-10T06:00:00.000Z",
    ...patch,
  };
}

let stored: Incident[];

beforeEach(() => {
  stored = [incident("a"), incident("b", { status: "acknowledged", severity: "low" })];
  server.requests = [];
  server.handle = (method, path, body) => {
    if (method === "GET") {
      const status = new URL(path, "http://x").searchParams.get("status");
      return json({
        incidents: stored.filter((item) => !status || status.split(",").includes(item.status)),
        status_counts: { open: stored.filter((item) => item.status === "open").length },
      });
    }
    const id = path.split("/").pop();
    stored = stored.map((item) =>
      item.id === id ? { ...item, ...(body as Partial<Incident>) } : item,
    );
    return json({});
  };
});

afterEach(cleanup);

async function openMenu(title: string) {
  await userEvent.click(await screen.findByRole("button", { name: `Actions for ${title}` }));
  return screen.findByRole("menu");
}

const patches = () => server.requests.filter((request) => request.method === "PATCH");

describe("incidents screen", () => {
  it("on All keeps a resolved incident with its new badge", async () => {
    render(<IncidentsScreen campaignId="c1" canTriage />);
    await userEvent.click(await screen.findByRole("tab", { name: "All" }));
    const menu = await openMenu("Report a");
    await userEvent.click(within(menu).getByRole("menuitem", { name: "Resolve" }));
    expect(await screen.findByRole("status")).toHaveTextContent("Marked “Report a” as resolved.");
    const row = (await screen.findAllByTestId("incident-row")).find(
      (element) => element.dataset.incidentId === "a",
    );
    await waitFor(() => expect(within(row!).getByText("Resolved")).toBeInTheDocument());
    expect(patches().map((request) => request.body)).toEqual([{ status: "resolved" }]);
  });

  it("sends the current status with a new severity and ignores the current one", async () => {
    render(<IncidentsScreen campaignId="c1" canTriage />);
    await userEvent.click(await screen.findByRole("tab", { name: "All" }));
    let menu = await openMenu("Report b");
    const current = within(menu).getByRole("menuitemcheckbox", { name: "Low" });
    expect(current).toHaveAttribute("aria-checked", "true");
    expect(current).toHaveAttribute("data-disabled");
    await userEvent.keyboard("{Escape}");

    menu = await openMenu("Report b");
    await userEvent.click(within(menu).getByRole("menuitemcheckbox", { name: "High" }));
    expect(await screen.findByRole("status")).toHaveTextContent("Severity set to high.");
    expect(patches().map((request) => request.body)).toEqual([
      { status: "acknowledged", severity: "high" },
    ]);
  });

  it("puts the list back and explains a refusal, and shows no menu without the capability", async () => {
    server.handle = ((previous) => (method, path, body) =>
      method === "PATCH" ? json({ error: "nope" }, 403) : previous(method, path, body))(
      server.handle,
    );
    const { unmount } = render(<IncidentsScreen campaignId="c1" canTriage />);
    const menu = await openMenu("Report a");
    await userEvent.click(within(menu).getByRole("menuitem", { name: "Dismiss" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "You do not have permission to triage incidents on this campaign.",
    );
    const row = screen.getByTestId("incident-row");
    expect(within(row).getByText("Open")).toBeInTheDocument();
    unmount();

    render(<IncidentsScreen campaignId="c1" canTriage={false} />);
    await screen.findByText("Report a");
    expect(screen.queryByRole("button", { name: /^Actions for/ })).toBeNull();
  });
});
