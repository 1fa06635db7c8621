import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "../api/fakeHostForTests";

type Module = typeof import("./useCampaignSession");
let fetchMock: ReturnType<typeof vi.fn<typeof fetch>>;
let mod: Module;
let host: FakeHost;

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
const meCalls = () => fetchMock.mock.calls.filter(([url]) => String(url).endsWith("/me"));

beforeEach(async () => {
  vi.resetModules();
  vi.useFakeTimers();
  fetchMock = vi.fn<typeof fetch>();
  vi.stubGlobal("fetch", fetchMock);
  host = installFakeHost({
    access_token: "access-1",
    refresh_token: "refresh-1",
    expires_at: Math.floor(Date.now() / 1000) + 3600,
    session_id: "session-1",
  });
  mod = await import("./useCampaignSession");
});

afterEach(() => {
  host.remove();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("membership with its one retry", () => {
  it.each([
    {
      name: "an empty first answer is asked again after 1500 ms and the second taken",
      answers: [
        json({ role: "", capabilities: [] }),
        json({ role: "reviewer", capabilities: ["results.review"] }),
      ],
      expected: { role: "reviewer", capabilities: ["results.review"] },
      calls: 2,
    },
    {
      name: "an empty second answer stays empty",
      answers: [json({ role: "", capabilities: [] }), json({})],
      expected: { role: "", capabilities: [] },
      calls: 2,
    },
    {
      name: "a failed first request counts as empty and is retried",
      answers: [
        json({ error: "boom" }, 500),
        json({ role: "admin", capabilities: ["dashboard.view"] }),
      ],
      expected: { role: "admin", capabilities: ["dashboard.view"] },
      calls: 2,
    },
    {
      name: "a non-empty first answer is final; wrong types count as empty",
      answers: [json({ role: 7, capabilities: ["export", 3] })],
      expected: { role: "", capabilities: ["export"] },
      calls: 1,
    },
  ])("$name", async ({ answers, expected, calls }) => {
    for (const answer of answers) fetchMock.mockResolvedValueOnce(answer);
    const result = mod.loadMembership("c1");
    await vi.advanceTimersByTimeAsync(mod.MEMBERSHIP_RETRY_MS - 1);
    expect(meCalls()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(await result).toEqual(expected);
    expect(meCalls()).toHaveLength(calls);
  });

  it("does not ask again once the shell has moved on", async () => {
    fetchMock.mockResolvedValue(json({ role: "", capabilities: [] }));
    let wanted = true;
    const result = mod.loadMembership("c1", undefined, () => wanted);
    await vi.advanceTimersByTimeAsync(10);
    wanted = false;
    await vi.advanceTimersByTimeAsync(2000);
    await result;
    expect(meCalls()).toHaveLength(1);
  });

  it("answers the demonstration campaign without a request", async () => {
    expect(await mod.loadMembership("demo")).toMatchObject({ role: "campaign_admin" });
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

describe("cache warm-up", () => {
  it("reads the campaign's reference paths, none for the demo campaign or while offline", async () => {
    fetchMock.mockImplementation(async () => json({}));
    mod.warmUpCache("demo");
    expect(fetchMock).not.toHaveBeenCalled();
    vi.spyOn(navigator, "onLine", "get").mockReturnValueOnce(false);
    mod.warmUpCache("c1");
    expect(fetchMock).not.toHaveBeenCalled();
    mod.warmUpCache("c1");
    await vi.advanceTimersByTimeAsync(0);
    expect(fetchMock.mock.calls.map(([url]) => new URL(String(url)).pathname)).toEqual([
      "/api/tallyvane/campaigns/c1/stations",
      "/api/tallyvane/campaigns/c1/races",
      "/api/tallyvane/campaigns/c1/agents",
      "/api/tallyvane/campaigns/c1/assignments",
      "/api/tallyvane/campaigns/c1/guides/polling_agent",
      "/api/tallyvane/campaigns/c1/me",
    ]);
  });
});
