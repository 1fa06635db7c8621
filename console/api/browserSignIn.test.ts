import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeHost, type FakeHost } from "./fakeHostForTests";
import { until } from "./untilForTests";

const NOW = Date.UTC(2026, 7, 9, 7, 35, 0);
const WEB = "http://127.0.0.1:8787";
const nowSeconds = () => Math.floor(Date.now() / 1000);

type Modules = typeof import("./browserSignIn") & typeof import("./session");

let host: FakeHost;
let fetchMock: ReturnType<typeof vi.fn<typeof fetch>>;
let mod: Modules;

function tokenAnswer(extra: Record<string, unknown> = { expires_in: 3600 }): Response {
  return new Response(
    JSON.stringify({
      access_token: "access-new",
      refresh_token: "refresh-new",
      session_id: "s-new",
      ...extra,
    }),
    { status: 200 },
  );
}

/** Lets the sign-in reach its wait for the browser. */
async function untilApprovalOpened(count = 1): Promise<URL> {
  await until(() => host.opened.length >= count);
  return new URL(host.opened[count - 1]);
}

function exchangeBodies(): { code: string; code_verifier: string }[] {
  return fetchMock.mock.calls
    .filter(([url]) => String(url).endsWith("/api/tallyvane/desktop/token"))
    .map(([, init]) => JSON.parse(String(init?.body)));
}

async function sha256Url(text: string): Promise<string> {
  const digest = new Uint8Array(
    await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text)),
  );
  return Buffer.from(digest).toString("base64url");
}

beforeEach(async () => {
  vi.resetModules();
  vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout"] });
  vi.setSystemTime(NOW);
  vi.stubGlobal("indexedDB", new IDBFactory());
  fetchMock = vi.fn<typeof fetch>();
  vi.stubGlobal("fetch", fetchMock);
  host = installFakeHost(null);
  mod = { ...(await import("./browserSignIn")), ...(await import("./session")) };
});

afterEach(() => {
  host.remove();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("signInWithBrowser", () => {
  it("opens the approval page, exchanges the code with its verifier and stores the session before using it", async () => {
    fetchMock.mockResolvedValue(tokenAnswer());
    const signingIn = mod.signInWithBrowser();
    const approval = await untilApprovalOpened();

    expect(`${approval.origin}${approval.pathname}`).toBe(`${WEB}/desktop/authorize`);
    expect([...approval.searchParams.keys()]).toEqual(["challenge", "device"]);
    const challenge = approval.searchParams.get("challenge") ?? "";
    expect(challenge).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(host.opened[0]).toContain("device=Tallyvane+desktop+%28");

    host.emit("desktop-auth-callback", "one-time-code");
    const stored = await signingIn;

    expect(stored).toEqual({
      access_token: "access-new",
      refresh_token: "refresh-new",
      expires_at: nowSeconds() + 3600,
      session_id: "s-new",
    });
    const [body] = exchangeBodies();
    expect(body.code).toBe("one-time-code");
    expect(body.code_verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(await sha256Url(body.code_verifier)).toBe(challenge);
    const [, init] = fetchMock.mock.calls[0];
    expect(new Headers(init?.headers).get("Authorization")).toBeNull();
    expect(new Headers(init?.headers).get("Content-Type")).toBe("application/json");
    expect(host.vault).toEqual(stored);
    expect(await mod.getAccessToken()).toBe("access-new");
    // The vault is not asked again: the new session is already current.
    expect(host.commands.map((c) => c.cmd)).toEqual(["save_session"]);
  });

  it("times out at 300000 ms and ignores a callback that arrives afterwards", async () => {
    const signingIn = mod.signInWithBrowser();
    let settled = false;
    signingIn.catch(() => undefined).finally(() => (settled = true));
    await untilApprovalOpened();
    vi.advanceTimersByTime(299_999);
    await expect(until(() => settled, 20, 0)).rejects.toThrow("condition not reached");
    vi.advanceTimersByTime(1);
    await expect(signingIn).rejects.toThrow("Sign-in timed out. Try again.");
    host.emit("desktop-auth-callback", "late-code");
    await new Promise((resolve) => setImmediate(resolve));
    expect(fetchMock).not.toHaveBeenCalled();
    expect(host.commands).toEqual([]);
  });

  it("ends the wait with the first callback; its timer then changes nothing", async () => {
    fetchMock.mockResolvedValue(tokenAnswer());
    const signingIn = mod.signInWithBrowser();
    await untilApprovalOpened();
    vi.advanceTimersByTime(299_999);
    host.emit("desktop-auth-callback", "first");
    host.emit("desktop-auth-callback", "second");
    vi.advanceTimersByTime(10_000);
    await expect(signingIn).resolves.toMatchObject({ access_token: "access-new" });
    expect(exchangeBodies().map((b) => b.code)).toEqual(["first"]);
  });

  it("makes a new verifier for a second attempt, so a code approved for the first is refused", async () => {
    // The server accepts a code only together with the verifier of the challenge it was approved for.
    fetchMock.mockImplementation(async (_url, init) => {
      const { code, code_verifier } = JSON.parse(String(init?.body));
      return code === `approved:${await sha256Url(code_verifier)}`
        ? tokenAnswer()
        : new Response('{"error":"invalid_grant"}', { status: 400 });
    });
    const first = mod.signInWithBrowser();
    const firstChallenge = (await untilApprovalOpened(1)).searchParams.get("challenge");
    vi.advanceTimersByTime(300_000);
    await expect(first).rejects.toThrow("Sign-in timed out. Try again.");

    const second = mod.signInWithBrowser();
    const secondChallenge = (await untilApprovalOpened(2)).searchParams.get("challenge");
    expect(secondChallenge).not.toBe(firstChallenge);
    host.emit("desktop-auth-callback", `approved:${firstChallenge}`);
    await expect(second).rejects.toThrow(
      "That sign-in link could not be used. Start again from Sign in.",
    );
    expect(await mod.currentSession()).toBeNull();

    const third = mod.signInWithBrowser();
    const thirdChallenge = (await untilApprovalOpened(3)).searchParams.get("challenge");
    host.emit("desktop-auth-callback", `approved:${thirdChallenge}`);
    await expect(third).resolves.toMatchObject({ session_id: "s-new" });
  });

  it.each([
    {
      label: "the host refuses to open the browser",
      arrange: () => host.failOpen("Refused to open a non-allowed address"),
      message: "Refused to open a non-allowed address",
      exchanges: 0,
    },
    {
      label: "the exchange cannot reach the server",
      arrange: () => fetchMock.mockRejectedValue(new TypeError("Load failed")),
      message: "Load failed",
      exchanges: 1,
    },
    {
      label: "the exchange answers a non-success status",
      arrange: () =>
        fetchMock.mockResolvedValue(new Response('{"error":"expired"}', { status: 401 })),
      message: "That sign-in link could not be used. Start again from Sign in.",
      exchanges: 1,
    },
    {
      label: "the answer lacks expires_in, so the vault refuses the record",
      arrange: () => fetchMock.mockResolvedValue(tokenAnswer({})),
      message: "invalid args `session` for command `save_session`",
      exchanges: 1,
    },
    {
      label: "the vault cannot store the session",
      arrange: () => {
        fetchMock.mockResolvedValue(tokenAnswer());
        host.failCommand("save_session", "Keychain locked");
      },
      message: "Keychain locked",
      exchanges: 1,
    },
  ])(
    "fails with the screen's text when $label, and nothing becomes current",
    async ({ arrange, message, exchanges }) => {
      arrange();
      const signingIn = mod.signInWithBrowser();
      if (exchanges > 0) {
        await untilApprovalOpened();
        host.emit("desktop-auth-callback", "code");
      }
      await expect(signingIn).rejects.toThrow(message);
      expect(exchangeBodies()).toHaveLength(exchanges);
      expect(host.vault).toBeNull();
      expect(await mod.currentSession()).toBeNull();
      // A failed attempt leaves no wait behind: its timer changes nothing.
      vi.advanceTimersByTime(300_000);
    },
  );
});

describe("signInWithBrowser when the host cannot open the browser", () => {
  it("with a fallback, hands over the approval address and still signs in from the callback", async () => {
    host.failOpen("No browser is set up on this computer.");
    fetchMock.mockResolvedValue(tokenAnswer());
    const refused = vi.fn();
    const signingIn = mod.signInWithBrowser({ onBrowserRefused: refused });
    await until(() => refused.mock.calls.length > 0);
    const [message, address] = refused.mock.calls[0];
    expect(message).toBe("No browser is set up on this computer.");
    expect(address).toMatch(/\/desktop\/authorize\?challenge=[A-Za-z0-9_-]+&device=/);

    host.emit("desktop-auth-callback", "code-from-another-browser");
    await expect(signingIn).resolves.toMatchObject({ session_id: "s-new" });
    expect(exchangeBodies()).toEqual([
      expect.objectContaining({ code: "code-from-another-browser" }),
    ]);
  });

  it("a cancelled wait fails at once and ignores a later callback", async () => {
    host.failOpen("No browser is set up on this computer.");
    const controller = new AbortController();
    const refused = vi.fn();
    const signingIn = mod.signInWithBrowser({
      onBrowserRefused: refused,
      signal: controller.signal,
    });
    await until(() => refused.mock.calls.length > 0);
    controller.abort();
    await expect(signingIn).rejects.toThrow(mod.SIGN_IN_CANCELLED);
    host.emit("desktop-auth-callback", "late");
    expect(exchangeBodies()).toHaveLength(0);
  });
});

describe("deviceLabel", () => {
  it.each([
    [
      "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15",
      "Tallyvane desktop (Mac)",
    ],
    [
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36",
      "Tallyvane desktop (Windows PC)",
    ],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", "Tallyvane desktop (Linux PC)"],
    ["", "Tallyvane desktop (Linux PC)"],
  ])("%s → %s", (userAgent, label) => {
    expect(mod.deviceLabel(userAgent)).toBe(label);
  });
});
