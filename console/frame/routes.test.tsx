import { act, cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactNode } from "react";
import { RouterProvider, createMemoryRouter } from "react-router";
import type { RouteObject } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AuthProvider } from "../api";
import { installFakeHost, type FakeHost } from "../api/fakeHostForTests";
import { ThemeProvider } from "../shared";
import { consoleRoutes } from "./routes";

// The dashboard opens the live event stream, which jsdom does not have.
class SilentEventSource {
  onmessage = null;
  onerror = null;
  readyState = 0;
  addEventListener() {}
  removeEventListener() {}
  close() {}
}
(globalThis as { EventSource?: unknown }).EventSource ??= SilentEventSource;

const LIST = "Welcome back, Amina.";
let host: FakeHost;

/** The service as the screens see it: a profile, no campaigns, nothing else. */
function fakeService(url: RequestInfo | URL): Response {
  const path = new URL(String(url)).pathname;
  const json = (body: unknown) =>
    new Response(JSON.stringify(body), { headers: { "Content-Type": "application/json" } });
  if (path === "/api/auth/self/profile") {
    return json({
      user_id: "u1",
      email: "amina@x.test",
      full_name: "Amina Mfano",
      role: "campaign_admin",
    });
  }
  if (path === "/api/tallyvane/campaigns") return json({ campaigns: [], count: 0 });
  if (path === "/api/tallyvane/campaigns/lead-prefill") return json({ found: false });
  return new Response(JSON.stringify({ error: "not here" }), { status: 404 });
}

beforeEach(() => {
  host = installFakeHost({
    access_token: "access-1",
    refresh_token: "refresh-1",
    expires_at: Math.floor(Date.now() / 1000) + 3600,
    session_id: "session-1",
  });
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: RequestInfo | URL) => fakeService(url)),
  );
});

afterEach(() => {
  // Unmount first: the shell's feed stops before the stand-ins go.
  cleanup();
  host.remove();
  vi.unstubAllGlobals();
});

function renderAt(path: string, routes: RouteObject[] = consoleRoutes) {
  const router = createMemoryRouter(routes, { initialEntries: [path] });
  render(
    <ThemeProvider>
      <AuthProvider>
        <RouterProvider router={router} />
      </AuthProvider>
    </ThemeProvider>,
    // Failures caught by the boundaries under test are expected; keep them off the console.
    { onCaughtError: () => {}, onRecoverableError: () => {} },
  );
  return router;
}

/** The console's route table with one more section under the campaign shell. */
function withCampaignSection(path: string, element: ReactNode): RouteObject[] {
  return consoleRoutes.map((route): RouteObject => {
    if (route.path !== "/campaigns/:campaignId" || route.index) return route;
    return { ...route, children: [{ path, element }, ...(route.children ?? [])] };
  });
}

const shell = () => screen.queryByTestId("varirad-shell");

afterEach(cleanup);

describe("route table", () => {
  it.each([
    { path: "/campaigns", screen: LIST, inShell: false },
    { path: "/campaigns/abc", screen: "Campaign Command Centre", inShell: true },
    { path: "/campaigns/abc/dashboard", screen: "Campaign Command Centre", inShell: true },
    { path: "/campaigns/abc/stations", screen: "Station coverage", inShell: true },
    { path: "/campaigns/abc/submissions", screen: "Submissions", inShell: true },
    { path: "/campaigns/abc/review", screen: "Results Review", inShell: true },
    { path: "/campaigns/abc/incidents", screen: "Incidents", inShell: true },
    { path: "/campaigns/abc/drilldown", screen: "Kenya", inShell: true },
    { path: "/campaigns/abc/drilldown/county/47", screen: "Kenya", inShell: true },
    { path: "/campaigns/abc/submit", screen: /^(Loading\.\.\.|Couldn't load)$/, inShell: true },
    { path: "/campaigns/abc/debrief", screen: "Debrief", inShell: true },
    { path: "/campaigns/abc/races", screen: "Races", inShell: true },
    { path: "/campaigns/abc/billing", screen: "Not on the desktop console", inShell: true },
    { path: "/campaigns/abc/stations/extra", screen: "Not on the desktop console", inShell: true },
    { path: "/account", screen: "Not on the desktop console", inShell: false },
    { path: "/help/a/reviewing-form-34a", screen: "Not on the desktop console", inShell: false },
    { path: "/new?from=lead", screen: "Not on the desktop console", inShell: false },
  ])(
    "$path shows $screen (inside the shell: $inShell)",
    async ({ path, screen: name, inShell }) => {
      renderAt(path);
      // A section's screen is its own chunk; a busy machine may take a while to load it.
      const heading = await screen.findByRole("heading", { level: 1, name }, { timeout: 5000 });
      if (inShell) {
        expect(within(shell()!).getByRole("heading", { level: 1, name })).toBe(heading);
      } else {
        expect(shell()).not.toBeInTheDocument();
      }
    },
  );

  it("names the campaign in the shell and carries the surface attributes", async () => {
    renderAt("/campaigns/abc/billing");
    const frame = await screen.findByTestId("varirad-shell");
    expect(frame).toHaveAttribute("data-surface", "admin");
    expect(frame).toHaveAttribute("data-product", "tallyvane");
    expect(within(frame).getAllByText("Campaign abc").length).toBeGreaterThan(0);
  });

  it.each(["/", "/workspace"])(
    "%s redirects to /campaigns, replacing the history entry",
    async (path) => {
      const router = renderAt(path);
      expect(router.state.location.pathname).toBe("/campaigns");
      expect(router.state.historyAction).toBe("REPLACE");
      expect(await screen.findByRole("heading", { name: LIST })).toBeInTheDocument();
    },
  );

  it("'Back to campaigns' on the not-on-desktop screen goes to the list", async () => {
    const router = renderAt("/account");
    await userEvent.setup().click(screen.getByRole("button", { name: "Back to campaigns" }));
    expect(router.state.location.pathname).toBe("/campaigns");
  });
});

describe("error boundaries", () => {
  const failure = { on: true };
  function Fragile() {
    if (failure.on) throw new Error("tally map exploded");
    return <h1>Fragile screen</h1>;
  }
  // The real table with one extra campaign section that can fail while drawing.
  const routes = withCampaignSection("fragile", <Fragile />);

  it("contains a failing screen inside the shell and recovers", async () => {
    const user = userEvent.setup();
    failure.on = true;
    const router = renderAt("/campaigns/abc/fragile", routes);

    const frame = await screen.findByTestId("varirad-shell");
    expect(
      within(frame).getByRole("heading", { name: "Something broke on this screen" }),
    ).toBeInTheDocument();
    expect(
      within(frame).getByText("Go back and retry. If it keeps happening, send this to support:"),
    ).toBeInTheDocument();
    expect(within(frame).getByText(/tally map exploded/).tagName).toBe("PRE");

    // The shell's navigation keeps working and draws the next section.
    await user.click(within(frame).getByRole("link", { name: "Stations" }));
    expect(
      await screen.findByRole("heading", { name: "Station coverage" }, { timeout: 5000 }),
    ).toBeInTheDocument();
    expect(screen.queryByText("Something broke on this screen")).not.toBeInTheDocument();

    act(() => void router.navigate("/campaigns/abc/fragile"));
    await user.click(screen.getByRole("button", { name: "Back to campaigns" }));
    expect(router.state.location.pathname).toBe("/campaigns");
    expect(await screen.findByRole("heading", { name: LIST })).toBeInTheDocument();

    // A later visit draws the screen afresh.
    failure.on = false;
    act(() => void router.navigate("/campaigns/abc/fragile"));
    expect(screen.getByRole("heading", { name: "Fragile screen" })).toBeInTheDocument();
    expect(screen.queryByText("Something broke on this screen")).not.toBeInTheDocument();
  });

  it("shows the text form of a failure that is not an Error", async () => {
    function Thrower(): never {
      throw "plain text failure";
    }
    renderAt("/campaigns/abc/broken", withCampaignSection("broken", <Thrower />));
    expect((await screen.findByText("plain text failure")).tagName).toBe("PRE");
  });
});
