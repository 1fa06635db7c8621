import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "./fakeHostForTests";
import { settle, until } from "./untilForTests";

type Modules = typeof import("./apiClient") &
  typeof import("./reauthSignals") &
  typeof import("./responseCache") &
  typeof import("./session");

const API = "http://127.0.0.1:8787";
const T0 = Date.UTC(2026, 7, 9, 7, 35, 0);
const SUBMISSIONS = "/api/tallyvane/campaigns/abc/submissions?status=pending";

let host: FakeHost;
let fetchMock: ReturnType<typeof vi.fn<typeof fetch>>;
let mod: Modules;

const validSession = (suffix = "1") => ({
  access_token: `token-${suffix}`,
  refresh_token: `refresh-${suffix}`,
  expires_at: Math.floor(T0 / 1000) + 3600,
  session_id: `s${suffix}`,
});

/** Keys of the response cache's store, read with a connection of our own. */
async function storedCacheKeys(): Promise<string[]> {
  const { openDB } = await import("idb");
  const db = await openDB("tallyvane-tallyvane");
  try {
    return db.objectStoreNames.contains("api_cache")
      ? (await db.getAllKeys("api_cache")).map(String)
      : [];
  } finally {
    db.close();
  }
}

async function page(stored: ReturnType<typeof validSession> | null): Promise<void> {
  vi.resetModules();
  host?.remove();
  host = installFakeHost(stored);
  mod = {
    ...(await import("./apiClient")),
    ...(await import("./reauthSignals")),
    ...(await import("./responseCache")),
    ...(await import("./session")),
  };
}

const sentHeaders = (call = 0) => new Headers(fetchMock.mock.calls[call][1]?.headers);

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(T0);
  vi.stubGlobal("indexedDB", new IDBFactory());
  fetchMock = vi.fn<typeof fetch>();
  vi.stubGlobal("fetch", fetchMock);
  await page(validSession());
});

afterEach(() => {
  host.remove();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("apiFetch requests", () => {
  it("prefixes the base URL, passes the caller's settings and returns any status unchanged", async () => {
    fetchMock.mockResolvedValue(new Response('{"error":"nope"}', { status: 422 }));
    const answer = await mod.apiFetch("/api/tallyvane/campaigns/abc/incidents", {
      method: "POST",
      body: '{"a":1}',
      headers: { "Content-Type": "application/json" },
      credentials: "omit",
    });
    expect(answer.status).toBe(422);
    expect(await answer.json()).toEqual({ error: "nope" });
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe(`${API}/api/tallyvane/campaigns/abc/incidents`);
    expect(init).toMatchObject({ method: "POST", body: '{"a":1}', credentials: "omit" });
    expect(sentHeaders().get("Content-Type")).toBe("application/json");
  });

  it.each([
    {
      label: "with a session",
      stored: validSession(),
      given: "Bearer caller",
      sent: "Bearer token-1",
    },
    {
      label: "with a session, lower-case name",
      stored: validSession(),
      given: "x",
      sent: "Bearer token-1",
      lower: true,
    },
    { label: "without a session", stored: null, given: "Bearer caller", sent: "Bearer caller" },
    { label: "without a session or header", stored: null, given: undefined, sent: null },
  ])("Authorization $label", async ({ stored, given, sent, lower }) => {
    await page(stored);
    fetchMock.mockResolvedValue(new Response("{}", { status: 401 }));
    const headers: Record<string, string> =
      given === undefined ? {} : { [lower ? "authorization" : "Authorization"]: given };
    const answer = await mod.apiFetch("/api/tallyvane/campaigns", { headers });
    expect(answer.status).toBe(401);
    expect(sentHeaders().get("Authorization")).toBe(sent);
  });

  it("fails without sending when the token cannot be had", async () => {
    host.failCommand("load_session", "Keychain locked");
    await expect(mod.apiFetch("/api/tallyvane/campaigns")).rejects.toThrow("Keychain locked");
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("refreshes a due session once for ten concurrent requests, and all ten send the new token", async () => {
    await page({ ...validSession(), expires_at: Math.floor(T0 / 1000) + 60 });
    fetchMock.mockImplementation(async (url) =>
      String(url).endsWith("/desktop/refresh")
        ? new Response(
            JSON.stringify({
              access_token: "token-2",
              refresh_token: "r2",
              expires_in: 3600,
              session_id: "s1",
            }),
          )
        : new Response("[]"),
    );
    await Promise.all(Array.from({ length: 10 }, () => mod.apiFetch("/api/tallyvane/parties")));
    const calls = fetchMock.mock.calls.map(
      ([url, init]) => [String(url), new Headers(init?.headers)] as const,
    );
    expect(calls.filter(([url]) => url.endsWith("/desktop/refresh"))).toHaveLength(1);
    const requests = calls.filter(([url]) => url.endsWith("/api/tallyvane/parties"));
    expect(requests.map(([, headers]) => headers.get("Authorization"))).toEqual(
      Array(10).fill("Bearer token-2"),
    );
  });
});

describe("apiFetch and the response cache", () => {
  it("saves a successful cacheable read in the background and answers offline GETs from it while a POST fails", async () => {
    fetchMock.mockResolvedValueOnce(
      new Response('[{"id":1}]', { status: 200, headers: { "X-Other": "1" } }),
    );
    const online = await mod.apiFetch(SUBMISSIONS);
    expect(await online.json()).toEqual([{ id: 1 }]);
    await until(async () => (await mod.cacheStatus(SUBMISSIONS)) !== null);

    const offline = new TypeError("Failed to fetch");
    fetchMock.mockRejectedValue(offline);
    vi.setSystemTime(T0 + 899_999);
    const copy = await mod.apiFetch(SUBMISSIONS);
    expect(copy.status).toBe(200);
    expect(copy.headers.get("x-tv-cache")).toBe("hit");
    expect(copy.headers.get("x-tv-cache-class")).toBe("working");
    expect(copy.headers.get("X-Other")).toBeNull();
    expect(await copy.json()).toEqual([{ id: 1 }]);

    await expect(mod.apiFetch(SUBMISSIONS, { method: "POST", body: "{}" })).rejects.toBe(offline);
    vi.setSystemTime(T0 + 900_000);
    await expect(mod.apiFetch(SUBMISSIONS)).rejects.toBe(offline);
  });

  // A clear must not be undone by an answer that was already on its way.
  it.each([
    { what: "a clear of the whole cache", interrupt: () => mod.clearCachedResponses() },
    { what: "a clear of the request's campaign", interrupt: () => mod.clearCachedResponses("abc") },
    { what: "a sign-out, even when its purge does not run", interrupt: () => mod.signOut() },
  ])("never saves an answer whose request started before $what", async ({ interrupt }) => {
    let answer: (response: Response) => void = () => undefined;
    fetchMock.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const request = mod.apiFetch(SUBMISSIONS);
    await until(() => fetchMock.mock.calls.length === 1);
    await interrupt();
    answer(new Response('[{"id":"before"}]', { status: 200 }));
    expect(await (await request).json()).toEqual([{ id: "before" }]);
    await settle();
    expect(await storedCacheKeys()).toEqual([]);

    // A request that starts afterwards is saved as usual (again signed in after a sign-out).
    await page(validSession("2"));
    fetchMock.mockResolvedValueOnce(new Response('[{"id":"after"}]', { status: 200 }));
    await mod.apiFetch(SUBMISSIONS);
    await until(async () => (await storedCacheKeys()).length === 1);
  });

  // Another user of the same machine signs in with a session of their own.
  it("serves a saved answer only to the session it was saved for", async () => {
    fetchMock.mockResolvedValueOnce(new Response('[{"id":"mine"}]', { status: 200 }));
    await mod.apiFetch(SUBMISSIONS);
    await until(async () => (await mod.cacheStatus(SUBMISSIONS)) !== null);
    const offline = new TypeError("Failed to fetch");
    fetchMock.mockRejectedValue(offline);

    await page(validSession("2"));
    await expect(mod.apiFetch(SUBMISSIONS)).rejects.toBe(offline);
    expect(await mod.cacheStatus(SUBMISSIONS)).toBeNull();

    await page(validSession("1"));
    const copy = await mod.apiFetch(SUBMISSIONS);
    expect(await copy.json()).toEqual([{ id: "mine" }]);
    expect(await mod.cacheStatus(SUBMISSIONS)).not.toBeNull();
  });

  it("hands an abandoned read no saved copy", async () => {
    fetchMock.mockResolvedValueOnce(new Response('[{"id":1}]', { status: 200 }));
    await mod.apiFetch(SUBMISSIONS);
    await until(async () => (await mod.cacheStatus(SUBMISSIONS)) !== null);
    const abandoned = new DOMException("The operation was aborted.", "AbortError");
    fetchMock.mockRejectedValueOnce(abandoned);
    const controller = new AbortController();
    controller.abort();
    await expect(mod.apiFetch(SUBMISSIONS, { signal: controller.signal })).rejects.toBe(abandoned);
  });

  it("never answers from the cache while the network works", async () => {
    fetchMock.mockResolvedValueOnce(new Response("old", { status: 200 }));
    await mod.apiFetch(SUBMISSIONS);
    await until(async () => (await mod.cacheStatus(SUBMISSIONS)) !== null);
    fetchMock.mockResolvedValueOnce(new Response('{"error":"down"}', { status: 503 }));
    const answer = await mod.apiFetch(SUBMISSIONS);
    expect(answer.status).toBe(503);
    expect(answer.headers.get("x-tv-cache")).toBeNull();
  });
});

describe("re-authentication signals", () => {
  it.each([
    { status: 401, body: '{"code":"token_expired"}', signals: ["reauth_required"] },
    { status: 401, body: '{"code":"reauth_required","error":"x"}', signals: ["reauth_required"] },
    {
      status: 403,
      body: '{"code":"reverification_required"}',
      signals: ["reverification_required"],
    },
    {
      status: 403,
      body: '{"clerk_error":{"type":"forbidden","reason":"reverification-error"}}',
      signals: [],
    },
    { status: 401, body: "<html>Unauthorized</html>", signals: [] },
    { status: 400, body: '{"code":"token_expired"}', signals: [] },
    { status: 401, body: '"token_expired"', signals: [] },
  ])("$status $body publishes $signals", async ({ status, body, signals }) => {
    const heard: string[] = [];
    mod.onReauthSignal((signal) => heard.push(signal));
    fetchMock.mockResolvedValue(new Response(body, { status }));
    const answer = await mod.apiFetch(
      "/api/tallyvane/campaigns/abc",
      {},
      { skipReverification: true },
    );
    // The caller's body is untouched.
    expect(answer.status).toBe(status);
    expect(await answer.text()).toBe(body);
    await settle();
    expect(heard).toEqual(signals);
  });

  it("calls subscribers in order, skips a failing one and stops calling after unsubscribe", async () => {
    const heard: string[] = [];
    mod.onReauthSignal((signal) => heard.push(`first:${signal}`));
    mod.onReauthSignal(() => {
      throw new Error("subscriber fault");
    });
    const unsubscribe = mod.onReauthSignal((signal) => heard.push(`gone:${signal}`));
    mod.onReauthSignal((signal) => heard.push(`last:${signal}`));
    unsubscribe();
    mod.publishReauthSignal("reauth_required");
    expect(heard).toEqual(["first:reauth_required", "last:reauth_required"]);
  });
});
