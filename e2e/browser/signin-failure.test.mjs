// Sign-in attempts that cannot complete show their message and leave "Sign in"
// usable; a stored session whose refresh the service refuses ends signed out.
import assert from "node:assert/strict";
import { after, afterEach, before, beforeEach, describe, test } from "node:test";
import {
  FakeHost,
  LINK_UNUSABLE,
  REFRESH_PATH,
  TOKEN_PATH,
  answerApproval,
  codeFrom,
  deliverCallback,
  launchBrowser,
  openConsole,
  screenshot,
  signIn,
  startService,
  waitForApiCache,
} from "./harness.mjs";

const ERROR_COLOUR = "rgb(179, 38, 30)"; // #b3261e

async function expectSignInError(page, message) {
  const error = page.getByText(message, { exact: true });
  await error.waitFor();
  assert.equal(await error.evaluate((el) => getComputedStyle(el).color), ERROR_COLOUR);
  const button = page.getByRole("button", { name: "Sign in", exact: true });
  await button.waitFor();
  assert.equal(await button.isEnabled(), true, "Sign in can be pressed again at once");
}

describe("failed sign-ins", { timeout: 120_000 }, () => {
  let service;
  let browser;
  let session; // { host, context, page, requests } of the current test

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close().catch(() => {});
    await service?.stop();
  });

  beforeEach(async () => {
    const host = new FakeHost();
    session = { host, ...(await openConsole(browser, host)) };
    session.page.setDefaultTimeout(15_000);
  });

  afterEach(async () => {
    await session?.context.close().catch(() => {});
  });

  test("a code the service does not know shows its message, then Sign in works", async () => {
    const { host, page, requests } = session;
    await page.goto(`${service.url}/`);
    await page.getByRole("button", { name: "Sign in", exact: true }).click();
    await host.nextOpenedUrl();
    await deliverCallback(page, "no-such-code");

    await expectSignInError(page, LINK_UNUSABLE);
    const exchange = requests.find((r) => r.path === TOKEN_PATH);
    assert.ok(exchange, "the code was sent for exchange");
    const answer = await exchange.request.response();
    assert.ok(answer.status() >= 400, `the exchange was refused (HTTP ${answer.status()})`);
    assert.equal(host.invocations("save_session").length, 0);
    assert.equal(host.stored, null);
    await screenshot(page, "failure-unknown-code");

    await signIn(page, host);
    assert.ok(host.stored, "the second attempt stored a session");
    assert.equal(await page.getByText(LINK_UNUSABLE).count(), 0, "the old error is gone");
  });

  test("a denied approval yields no code, and an earlier attempt's approval cannot finish a later one", async () => {
    const { host, page, requests } = session;
    await page.goto(`${service.url}/`);
    const signInButton = page.getByRole("button", { name: "Sign in", exact: true });

    // First attempt: the user denies in the browser, so no code comes back.
    await signInButton.click();
    const firstUrl = await host.nextOpenedUrl();
    const denied = await answerApproval(page.context(), firstUrl, "Deny");
    const deniedCode = denied.location ? new URL(denied.location).searchParams.get("code") : null;
    assert.equal(deniedCode, null, `a denial carries no code (${denied.status} ${denied.location})`);
    await page.getByRole("button", { name: "Waiting for your browser..." }).waitFor();
    await deliverCallback(page, "denied-attempt");
    await expectSignInError(page, LINK_UNUSABLE);

    // Second attempt, but the browser approves the first attempt's challenge:
    // the code belongs to another verifier and the exchange refuses it.
    await signInButton.click();
    const secondUrl = await host.nextOpenedUrl();
    const challenge = (url) => new URL(url).searchParams.get("challenge");
    assert.notEqual(challenge(secondUrl), challenge(firstUrl), "each attempt makes a new challenge");
    const stale = await answerApproval(page.context(), firstUrl);
    const staleCode = codeFrom(stale.location);
    await deliverCallback(page, staleCode);
    await expectSignInError(page, LINK_UNUSABLE);
    const staleExchange = requests.filter((r) => r.path === TOKEN_PATH).at(-1);
    assert.equal(JSON.parse(staleExchange.request.postData()).code, staleCode);
    assert.equal(host.stored, null);
    await screenshot(page, "failure-stale-approval");

    // Third attempt approved properly.
    await signIn(page, host);
    assert.ok(host.stored);
  });

  // Failures of the host itself reach the sign-in screen as the host's own text.
  const hostFailures = [
    {
      shot: "failure-browser-refused",
      situation: "the system browser cannot be opened",
      failures: { open: "Not allowed to open this address" },
      approves: false,
    },
    {
      shot: "failure-keyring-refused",
      situation: "the keyring cannot store the session",
      failures: { save_session: "Couldn't access platform secure storage: The name is not activatable" },
      approves: true,
    },
  ];
  for (const { shot, situation, failures, approves } of hostFailures) {
    test(`shows the host's text when ${situation}, and signs in once the host recovers`, async () => {
      const { host, page } = session;
      const [message] = Object.values(failures);
      host.failures = { ...failures };
      await page.goto(`${service.url}/`);
      await page.getByRole("button", { name: "Sign in", exact: true }).click();
      if (approves) {
        const { location } = await answerApproval(page.context(), await host.nextOpenedUrl());
        await deliverCallback(page, codeFrom(location));
      }
      await expectSignInError(page, message);
      await screenshot(page, shot);
      assert.equal(host.stored, null, "nothing was stored");
      assert.equal(await page.getByRole("button", { name: "Sign out", exact: true }).last().count(), 0);

      host.failures = {};
      await signIn(page, host);
      assert.ok(host.stored);
    });
  }

  test("a sign-out the keyring refuses stays on the console, says why, and still empties the cache", async () => {
    const { host, page } = session;
    await page.goto(`${service.url}/`);
    await signIn(page, host);
    const stored = host.stored;
    await waitForApiCache(page, (records) => records.length > 0, "filled");

    const refusal = "Platform secure storage failure: the collection is locked";
    host.failures = { clear_session: refusal };
    await page.getByRole("button", { name: "Sign out", exact: true }).last().click();
    await page.getByRole("alert").filter({ hasText: refusal }).waitFor();
    assert.equal(await page.getByRole("button", { name: "Sign out", exact: true }).last().isVisible(), true);
    assert.equal(await page.getByRole("button", { name: "Sign in", exact: true }).count(), 0);
    assert.deepEqual(host.stored, stored, "the keyring item could not be deleted");
    await waitForApiCache(page, (records) => records.length === 0, "empty");
    await screenshot(page, "failure-sign-out-refused");
  });

  test("a stored session whose refresh the service refuses ends on the sign-in screen", async () => {
    const { host, page, requests } = session;
    host.item = JSON.stringify({
      access_token: "expired-access-token",
      refresh_token: "refresh-token-the-service-never-issued",
      expires_at: Math.floor(Date.now() / 1000) - 60,
      session_id: "gone",
    });

    await page.goto(`${service.url}/`);
    await page.getByRole("button", { name: "Sign in", exact: true }).waitFor();

    const refresh = requests.find((r) => r.path === REFRESH_PATH);
    assert.ok(refresh, "the expired session was refreshed first");
    assert.equal(
      JSON.parse(refresh.request.postData()).refresh_token,
      "refresh-token-the-service-never-issued",
    );
    const answer = await refresh.request.response();
    assert.ok([401, 403].includes(answer.status()), `refresh refused with HTTP ${answer.status()}`);
    assert.equal(host.invocations("clear_session").length, 1, "the forced sign-out deleted the vault item");
    assert.equal(host.stored, null);
    assert.equal(await page.getByRole("button", { name: "Sign out", exact: true }).last().count(), 0);
  });
});
