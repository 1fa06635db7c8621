import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "./fakeHostForTests";
import { until } from "./untilForTests";

type SessionModule = typeof import("./session");

const API = "http://127.0.0.1:8787";
const NOW = Date.UTC(2026, 7, 9, 7, 35, 0);
const nowSeconds = () => Math.floor(Date.now() / 1000);

function session(expiresAt: number, suffix = "1") {
  return {
    access_token: `access-${suffix}`,
    refresh_token: `refresh-${suffix}`,
    expires_at: expiresAt,
    session_id: `session-${suffix}`,
  };
}

function tokenAnswer(suffix: string, expiresIn = 3600): Response {
  return new Response(
    JSON.stringify({
      access_token: `access-${suffix}`,
      refresh_token: `refresh-${suffix}`,
      expires_in: expiresIn,
      session_id: `session-${suffix}`,
    }),
    { status: 200, headers: { "Content-Type": "application/json" } },
  );
}

let host: FakeHost;
let fetchMock: ReturnType<typeof vi.fn<typeof fetch>>;
let mod: SessionModule;

let purge: ReturnType<typeof vi.fn<() => Promise<number>>>;

/** A fresh page whose frame has handed over a purge that empties the response cache. */
async function load(stored: ReturnType<typeof session> | null): Promise<SessionModule> {
  host = installFakeHost(stored);
  const loaded = await import("./session");
  const cache = await import("./responseCache");
  purge = vi.fn(async () => {
    await cache.clearCachedResponses();
    return 0;
  });
  loaded.setSignOutPurge(async () => purge);
  return loaded;
}

const refreshCalls = () =>
  fetchMock.mock.calls.filter(([url]) => String(url).endsWith("/desktop/refresh"));

beforeEach(() => {
  vi.resetModules();
  vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout"] });
  vi.setSystemTime(NOW);
  vi.stubGlobal("indexedDB", new IDBFactory());
  fetchMock = vi.fn<typeof fetch>();
  vi.stubGlobal("fetch", fetchMock);
});

afterEach(() => {
  host.remove();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("currentSession", () => {
  it("reads the vault once and remembers the answer", async () => {
    mod = await load(session(nowSeconds() + 3600));
    expect(await mod.currentSession()).toEqual(session(nowSeconds() + 3600));
    expect(await mod.currentSession()).toEqual(session(nowSeconds() + 3600));
    expect(host.commands.filter((c) => c.cmd === "load_session")).toHaveLength(1);
  });

  it("passes a vault failure on and tries the vault again next time", async () => {
    mod = await load(session(nowSeconds() + 3600));
    host.failCommand("load_session", "Data is not UTF-8 encoded");
    await expect(mod.currentSession()).rejects.toThrow("Data is not UTF-8 encoded");
    host.failCommand("load_session", "Keychain locked");
    await expect(mod.currentSession()).rejects.toThrow("Keychain locked");
    expect(host.commands.filter((c) => c.cmd === "load_session")).toHaveLength(2);
  });

  it("is none when the vault holds nothing", async () => {
    mod = await load(null);
    expect(await mod.currentSession()).toBeNull();
    expect(await mod.getAccessToken()).toBeNull();
  });
});

describe("getAccessToken refresh margin", () => {
  // expires_at is whole seconds; the margin is compared in milliseconds.
  it.each([
    { offsetMs: -1, refreshes: false, label: "one millisecond before the margin" },
    { offsetMs: 0, refreshes: true, label: "exactly at the margin" },
    { offsetMs: 1000, refreshes: true, label: "inside the margin" },
  ])("$label: refreshes=$refreshes", async ({ offsetMs, refreshes }) => {
    const expiresAt = nowSeconds() + 600;
    // Position the clock so that now + 300000 equals expires_at*1000 + offset.
    vi.setSystemTime(expiresAt * 1000 - 300_000 + offsetMs);
    mod = await load(session(expiresAt));
    fetchMock.mockResolvedValue(tokenAnswer("2"));
    const token = await mod.getAccessToken();
    expect(token).toBe(refreshes ? "access-2" : "access-1");
    expect(refreshCalls()).toHaveLength(refreshes ? 1 : 0);
  });
});

describe("refresh", () => {
  it("shares one refresh among ten concurrent token requests and stores the new session", async () => {
    mod = await load(session(nowSeconds() + 10));
    let answer: (response: Response) => void = () => undefined;
    fetchMock.mockImplementation(() => new Promise<Response>((resolve) => (answer = resolve)));
    const pending = Array.from({ length: 10 }, () => mod.getAccessToken());
    await until(() => refreshCalls().length === 1);
    answer(tokenAnswer("2"));
    expect(await Promise.all(pending)).toEqual(Array(10).fill("access-2"));
    expect(refreshCalls()).toHaveLength(1);

    const [url, init] = refreshCalls()[0];
    expect(url).toBe(`${API}/api/tallyvane/desktop/refresh`);
    expect(init?.method).toBe("POST");
    expect(new Headers(init?.headers).get("Authorization")).toBeNull();
    expect(new Headers(init?.headers).get("Content-Type")).toBe("application/json");
    expect(JSON.parse(String(init?.body))).toEqual({ refresh_token: "refresh-1" });
    expect(host.vault).toEqual({ ...session(nowSeconds() + 3600, "2") });
    expect(await mod.currentSession()).toEqual(host.vault);
  });

  it("keeps the session and records the cause when the server cannot be reached", async () => {
    mod = await load(session(nowSeconds() + 10));
    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    expect(await mod.getAccessToken()).toBeNull();
    expect(mod.lastRefreshFailure()).toBe(
      "refresh could not reach the server: TypeError: Failed to fetch",
    );
    expect(await mod.currentSession()).toEqual(session(nowSeconds() + 10));
    // Each later request tries again.
    expect(await mod.getAccessToken()).toBeNull();
    expect(refreshCalls()).toHaveLength(2);
  });

  it("keeps the session when a refresh answers 200 with a body that is not JSON", async () => {
    const expiresAt = nowSeconds() + 10;
    mod = await load(session(expiresAt));
    fetchMock.mockResolvedValue(new Response("<html>proxy</html>", { status: 200 }));
    expect(await mod.getAccessToken()).toBeNull();
    expect(mod.lastRefreshFailure()).toMatch(/^refresh answered HTTP 200 without a readable body/);
    expect(await mod.currentSession()).toEqual(session(expiresAt));
    expect(host.vault).toEqual(session(expiresAt));
  });

  it("keeps the session after a 500 and records status, body and context", async () => {
    const expiresAt = nowSeconds() + 10;
    mod = await load(session(expiresAt));
    fetchMock.mockResolvedValue(new Response("x".repeat(250), { status: 500 }));
    expect(await mod.getAccessToken()).toBeNull();
    expect(mod.lastRefreshFailure()).toBe(
      `refresh rejected: HTTP 500 ${"x".repeat(200)} (had refresh_token: yes, expires_at=${expiresAt}, now=${nowSeconds()})`,
    );
    expect(await mod.currentSession()).toEqual(session(expiresAt));
    expect(host.vault).toEqual(session(expiresAt));
    expect(host.commands.map((c) => c.cmd)).not.toContain("clear_session");
  });

  it("notes a missing refresh token in the failure text", async () => {
    mod = await load({ ...session(nowSeconds() + 10), refresh_token: "" });
    fetchMock.mockResolvedValue(new Response("", { status: 400 }));
    await mod.getAccessToken();
    expect(mod.lastRefreshFailure()).toContain("(had refresh_token: NO,");
  });

  it.each([401, 403])(
    "signs out on %i: vault item deleted, local data purged, later tokens none without the vault",
    async (status) => {
      mod = await load(session(nowSeconds() + 10));
      // Something to purge: a cached answer of the "global" scope.
      const cache = await import("./responseCache");
      await cache.saveAnswer(
        "GET",
        "/api/tallyvane/campaigns",
        new Response("[]", { status: 200 }),
      );
      expect(await cache.cacheStatus("/api/tallyvane/campaigns")).not.toBeNull();
      const announced = vi.fn();
      mod.onUserSignOut(announced);

      fetchMock.mockResolvedValue(new Response('{"error":"revoked"}', { status }));
      expect(await mod.getAccessToken()).toBeNull();

      expect(host.commands.map((c) => c.cmd)).toEqual(["load_session", "clear_session"]);
      expect(host.vault).toBeNull();
      expect(await cache.cacheStatus("/api/tallyvane/campaigns")).toBeNull();
      expect(mod.lastRefreshFailure()).toMatch(
        new RegExp(`^refresh rejected: HTTP ${status} \\{"error":"revoked"\\}`),
      );
      expect(await mod.getAccessToken()).toBeNull();
      expect(await mod.currentSession()).toBeNull();
      expect(host.commands.map((c) => c.cmd)).toEqual(["load_session", "clear_session"]);
      expect(refreshCalls()).toHaveLength(1);
      // A forced sign-out changes no screen.
      expect(announced).not.toHaveBeenCalled();
    },
  );

  it("discards a refresh that settles after a sign-out has started", async () => {
    mod = await load(session(nowSeconds() + 10));
    let answer: (response: Response) => void = () => undefined;
    fetchMock.mockImplementation(() => new Promise<Response>((resolve) => (answer = resolve)));
    const token = mod.getAccessToken();
    await until(() => refreshCalls().length === 1);
    await mod.signOut();
    answer(tokenAnswer("late"));
    expect(await token).toBeNull();
    expect(host.vault).toBeNull();
    expect(host.commands.map((c) => c.cmd)).not.toContain("save_session");
    expect(await mod.currentSession()).toBeNull();
  });
});

// The server has already spent the old refresh token: falling back to it
// would sign the user out (and discard their review drafts).
describe("a refreshed session that the keyring cannot store", () => {
  const saves = () => host.commands.filter((c) => c.cmd === "save_session");
  const sentRefreshTokens = () =>
    refreshCalls().map(([, init]) => JSON.parse(String(init?.body)).refresh_token as string);

  it("is used from memory, announced, and stored again at the next chance", async () => {
    const stored = session(nowSeconds() + 10);
    mod = await load(stored);
    const notices: boolean[] = [];
    mod.onSessionNotSaved((unsaved) => notices.push(unsaved));
    host.failCommand("save_session", "Keychain locked");
    fetchMock.mockResolvedValue(tokenAnswer("2"));

    expect(await Promise.all([mod.getAccessToken(), mod.getAccessToken()])).toEqual([
      "access-2",
      "access-2",
    ]);
    expect(mod.sessionNotSaved()).toBe(true);
    expect(notices).toEqual([true]);
    expect(host.vault).toEqual(stored);

    // Still locked: the next request tries again, keeps the notice, and never
    // sends the spent refresh token.
    expect(await mod.getAccessToken()).toBe("access-2");
    await until(() => saves().length === 2);
    expect(mod.sessionNotSaved()).toBe(true);

    host.recoverCommand("save_session");
    expect(await mod.getAccessToken()).toBe("access-2");
    await until(() => host.vault?.access_token === "access-2");
    expect(host.vault).toEqual(session(nowSeconds() + 3600, "2"));
    expect(mod.sessionNotSaved()).toBe(false);
    expect(notices).toEqual([true, false]);

    // Once stored, nothing more is saved until the next refresh, which uses the new token.
    expect(await mod.getAccessToken()).toBe("access-2");
    expect(saves()).toHaveLength(3);
    vi.setSystemTime(NOW + 3600_000);
    fetchMock.mockResolvedValue(tokenAnswer("3"));
    expect(await mod.getAccessToken()).toBe("access-3");
    expect(sentRefreshTokens()).toEqual(["refresh-1", "refresh-2"]);
  });

  it("a later refresh that stores its session clears the notice", async () => {
    mod = await load(session(nowSeconds() + 10));
    host.failCommand("save_session", "Keychain locked");
    fetchMock.mockResolvedValueOnce(tokenAnswer("2", 10));
    expect(await mod.getAccessToken()).toBe("access-2");
    expect(mod.sessionNotSaved()).toBe(true);
    host.recoverCommand("save_session");
    fetchMock.mockResolvedValueOnce(tokenAnswer("3"));
    // The session is due again at once: the refresh stores its own successor.
    expect(await mod.getAccessToken()).toBe("access-3");
    await until(() => !mod.sessionNotSaved());
    expect(host.vault?.access_token).toBe("access-3");
    expect(sentRefreshTokens()).toEqual(["refresh-1", "refresh-2"]);
  });

  it("ends with a sign-out: the notice goes and nothing is stored afterwards", async () => {
    mod = await load(session(nowSeconds() + 10));
    const notices: boolean[] = [];
    mod.onSessionNotSaved((unsaved) => notices.push(unsaved));
    host.failCommand("save_session", "Keychain locked");
    fetchMock.mockResolvedValue(tokenAnswer("2"));
    expect(await mod.getAccessToken()).toBe("access-2");
    await mod.signOut();
    expect(notices).toEqual([true, false]);
    host.recoverCommand("save_session");
    expect(await mod.getAccessToken()).toBeNull();
    expect(saves()).toHaveLength(1);
    expect(host.vault).toBeNull();
  });
});

describe("signOut", () => {
  it("clears the session, deletes the vault item, runs the handed-over purge and announces", async () => {
    mod = await load(session(nowSeconds() + 3600));
    const announced: string[] = [];
    mod.onUserSignOut(() => announced.push("first"));
    const unsubscribe = mod.onUserSignOut(() => announced.push("removed"));
    mod.onUserSignOut(() => {
      throw new Error("subscriber fault");
    });
    mod.onUserSignOut(() => announced.push("last"));
    unsubscribe();
    expect(await mod.getAccessToken()).toBe("access-1");

    await mod.signOut();

    expect(host.vault).toBeNull();
    expect(await mod.getAccessToken()).toBeNull();
    expect(host.commands.map((c) => c.cmd)).toEqual(["load_session", "clear_session"]);
    expect(announced).toEqual(["first", "last"]);
    expect(purge).toHaveBeenCalledExactlyOnceWith();
  });

  it("still purges and forgets the session when the vault cannot delete, then fails without announcing", async () => {
    mod = await load(session(nowSeconds() + 3600));
    const cache = await import("./responseCache");
    await cache.saveAnswer("GET", "/api/tallyvane/parties", new Response("[]", { status: 200 }));
    host.failCommand("clear_session", "Keychain access denied");
    const announced = vi.fn();
    mod.onUserSignOut(announced);
    await mod.currentSession();

    await expect(mod.signOut()).rejects.toThrow("Keychain access denied");

    expect(await mod.getAccessToken()).toBeNull();
    expect(await cache.cacheStatus("/api/tallyvane/parties")).toBeNull();
    expect(announced).not.toHaveBeenCalled();
  });

  it("completes and announces when the purge cannot be loaded or fails", async () => {
    mod = await load(session(nowSeconds() + 3600));
    mod.setSignOutPurge(() => Promise.reject(new Error("chunk missing")));
    const announced = vi.fn();
    mod.onUserSignOut(announced);
    await mod.signOut();
    expect(host.vault).toBeNull();
    expect(announced).toHaveBeenCalledOnce();
  });
});
