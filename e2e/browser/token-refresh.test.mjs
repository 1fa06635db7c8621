// Access tokens that run out: the service issues two-second tokens, so every
// token the console holds is inside its five-minute refresh margin and each
// token need goes through a refresh.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import {
  FakeHost,
  PROFILE_PATH,
  REFRESH_PATH,
  launchBrowser,
  openConsole,
  screenshot,
  signIn,
  startService,
} from "./harness.mjs";

const ACCESS_TTL_SECONDS = 2;

const pathOf = (request) => new URL(request.url()).pathname;

async function waitFor(condition, timeoutMs = 15_000) {
  const deadline = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > deadline) throw new Error(`condition not met within ${timeoutMs} ms`);
    await sleep(100);
  }
}

async function waitUntilExpired(session) {
  const deadline = Date.now() + 30_000;
  while (Date.now() <= session.expires_at * 1000 + 1000) {
    if (Date.now() > deadline) throw new Error("the access token did not run out");
    await sleep(250);
  }
}

describe("access token expiry", { timeout: 120_000 }, () => {
  let service;
  let browser;
  let page;
  const host = new FakeHost();
  const lateHost = new FakeHost();
  // Every request and completion of the page, in order, with refresh answers.
  const log = [];
  const refreshAnswers = new Map();

  before(async () => {
    service = await startService({ accessTtl: ACCESS_TTL_SECONDS });
    browser = await launchBrowser();
    ({ page } = await openConsole(browser, host));
    page.setDefaultTimeout(30_000);
    page.on("request", (request) => log.push({ event: "sent", request }));
    const settled = (request) => log.push({ event: "settled", request });
    page.on("requestfinished", (request) => {
      // Read refresh answers at once: a body is gone once the page navigates away.
      if (pathOf(request) === REFRESH_PATH) {
        // The body may be gone already when the console was closed right after
        // the answer came (and was saved): the status still says it was answered.
        const answer = request.response().then(async (r) => ({
          status: r.status(),
          body: await r.json().catch(() => null),
        }));
        refreshAnswers.set(request, answer.catch(() => null));
      }
      settled(request);
    });
    page.on("requestfailed", settled);
  });

  after(async () => {
    await browser?.close().catch(() => {});
    await service?.stop();
  });

  test("an expired session is refreshed one request at a time, saved, and its new token used", async () => {
    await page.goto(`${service.url}/`);
    await signIn(page, host);
    // The signed-in console loads the profile (refreshing first); take the session after that.
    await waitFor(() => log.some((e) => e.event === "settled" && pathOf(e.request) === PROFILE_PATH));
    // The campaign list's own reads (each refreshing a token this short-lived) settle first.
    await page.getByRole("heading", { name: /^Welcome back, / }).waitFor();
    await page.waitForLoadState("networkidle");
    // Close the console while the token runs out, so that nothing refreshes it meanwhile.
    await page.goto("about:blank");
    const expired = host.stored;
    assert.ok(expired.expires_at - Math.floor(Date.now() / 1000) <= ACCESS_TTL_SECONDS + 1);
    await waitUntilExpired(expired);

    // The service itself no longer accepts the old token.
    const direct = await fetch(`${service.url}${PROFILE_PATH}`, {
      headers: { Authorization: `Bearer ${expired.access_token}` },
    });
    assert.equal(direct.status, 401, "the expired token is refused by the service");

    const from = log.length;
    const savesBefore = host.invocations("save_session").length;
    const profileAnswer = page.waitForResponse((r) => new URL(r.url()).pathname === PROFILE_PATH);
    await page.goto(`${service.url}/`);
    await page.getByRole("button", { name: "Sign out", exact: true }).last().waitFor();
    const profile = await profileAnswer;
    await screenshot(page, "refresh-signed-in-after-expiry");
    // Two-second tokens keep falling due while the console is open: close it and
    // let what it sent settle, so the requests and the vault are read at rest.
    await page.goto("about:blank");
    await waitFor(() => {
      const open = new Set();
      for (const entry of log) (entry.event === "sent" ? open.add(entry.request) : open.delete(entry.request));
      return open.size === 0;
    });

    const entries = log.slice(from);
    const isRefresh = (request) => pathOf(request) === REFRESH_PATH;
    // A refresh cut off by closing the console got no answer and saved nothing.
    const refreshes = [];
    for (const entry of entries) {
      if (entry.event === "sent" && (await refreshAnswers.get(entry.request))) refreshes.push(entry.request);
    }
    assert.ok(refreshes.length >= 1, "the expired session was refreshed");

    // Never two refreshes in flight: each one is sent only after the previous settled.
    let inFlight = 0;
    for (const entry of entries.filter((e) => isRefresh(e.request))) {
      inFlight += entry.event === "sent" ? 1 : -1;
      assert.ok(inFlight <= 1, "a second refresh started while one was in flight");
    }

    // Each refresh hands on the newest refresh token and its answer is saved in the vault.
    const saves = host.invocations("save_session").slice(savesBefore).map((c) => c.args.session);
    assert.equal(saves.length, refreshes.length, "every refreshed session is saved once");
    let refreshToken = expired.refresh_token;
    for (const [i, request] of refreshes.entries()) {
      assert.equal((await request.allHeaders()).authorization, undefined, "a refresh carries no bearer token");
      assert.equal(JSON.parse(request.postData()).refresh_token, refreshToken);
      const { status, body } = await refreshAnswers.get(request);
      assert.equal(status, 200);
      if (body) {
        assert.equal(saves[i].access_token, body.access_token);
        assert.equal(saves[i].refresh_token, body.refresh_token);
        assert.equal(saves[i].session_id, body.session_id);
      }
      assert.notEqual(saves[i].access_token, expired.access_token);
      refreshToken = saves[i].refresh_token;
    }
    assert.deepEqual(host.stored, saves.at(-1), "the vault holds the newest session");

    // The profile went out with a refreshed token, never the expired one.
    const used = (await profile.request().allHeaders()).authorization;
    assert.ok(
      saves.some((s) => used === `Bearer ${s.access_token}`),
      `the profile used a refreshed token (${used})`,
    );
    assert.equal(profile.status(), 200);
  });
  test("a refresh that answers after the user signed out does not sign them in again", async () => {
    const { context, page: other } = await openConsole(browser, lateHost);
    try {
      other.setDefaultTimeout(30_000);
      // Hold the first refresh (the signed-in console's profile load asks for one at once).
      let release;
      const held = new Promise((resolve) => {
        other.route(`**${REFRESH_PATH}`, (route) => {
          release = () => route.continue();
          resolve();
        }, { times: 1 });
      });
      await other.goto(`${service.url}/`);
      await signIn(other, lateHost);
      await held;
      const signedInWith = lateHost.stored;

      await other.getByRole("button", { name: "Sign out", exact: true }).last().click();
      await other.getByRole("button", { name: "Sign in", exact: true }).waitFor();
      assert.equal(lateHost.stored, null);
      const savesAtSignOut = lateHost.invocations("save_session").length;

      const answered = other.waitForEvent("requestfinished", (r) => pathOf(r) === REFRESH_PATH);
      release();
      const refresh = await answered;
      const answer = await refresh.response();
      assert.equal(answer.status(), 200, "the service did issue a new session");
      const late = await answer.json();
      assert.notEqual(late.access_token, signedInWith.access_token);
      // Let the page act on the answer: two round trips through its event loop,
      // after which any save it started has reached the fake host.
      await other.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
      await other.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));

      assert.equal(lateHost.invocations("save_session").length, savesAtSignOut, "the late session was not saved");
      assert.equal(lateHost.stored, null, "the vault stays empty");
      assert.equal(await other.getByRole("button", { name: "Sign in", exact: true }).isVisible(), true);
      await screenshot(other, "refresh-late-answer-after-sign-out");

      await other.reload();
      await other.getByRole("button", { name: "Sign in", exact: true }).waitFor();
    } finally {
      await context.close().catch(() => {});
    }
  });
});

// Tokens that live five seconds past the refresh margin: a session is good for
// a few seconds after sign-in, then falls due; the next start refreshes it
// once and the fresh token carries the console's requests after that.
describe("a session that falls due", { timeout: 120_000 }, () => {
  const MARGIN_SECONDS = 300;
  let service;
  let browser;
  let page;
  const host = new FakeHost();
  const sent = [];

  before(async () => {
    service = await startService({ accessTtl: MARGIN_SECONDS + 5 });
    browser = await launchBrowser();
    ({ page } = await openConsole(browser, host));
    page.setDefaultTimeout(30_000);
    page.on("request", (request) => sent.push(request));
  });

  after(async () => {
    await browser?.close().catch(() => {});
    await service?.stop();
  });

  test("is refreshed exactly once and the profile goes out with the new token", async () => {
    await page.goto(`${service.url}/`);
    await signIn(page, host);
    await waitFor(() => sent.some((r) => pathOf(r) === PROFILE_PATH));
    const signedIn = host.stored;
    assert.equal(sent.filter((r) => pathOf(r) === REFRESH_PATH).length, 0, "a fresh session needs no refresh");

    // Wait until fewer than five minutes of the token's life remain.
    const dueAt = (signedIn.expires_at - MARGIN_SECONDS) * 1000;
    await sleep(Math.max(0, dueAt - Date.now()) + 500);

    const from = sent.length;
    const profileAnswer = page.waitForResponse((r) => new URL(r.url()).pathname === PROFILE_PATH);
    await page.reload();
    await page.getByRole("button", { name: "Sign out", exact: true }).last().waitFor();
    const profile = await profileAnswer;
    // Let any further token need settle before counting.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 500)));

    const refreshes = sent.slice(from).filter((r) => pathOf(r) === REFRESH_PATH);
    assert.equal(refreshes.length, 1, "exactly one refresh");
    assert.equal(JSON.parse(refreshes[0].postData()).refresh_token, signedIn.refresh_token);
    const renewed = await (await refreshes[0].response()).json();
    assert.equal(host.stored.access_token, renewed.access_token, "the renewed session is in the vault");
    assert.equal(host.stored.session_id, signedIn.session_id);
    assert.equal((await profile.request().allHeaders()).authorization, `Bearer ${renewed.access_token}`);
    assert.equal(profile.status(), 200);
  });
});
