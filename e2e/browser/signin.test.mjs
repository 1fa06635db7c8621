// Signing in through the local service's approval page, staying signed in
// across a reload, and signing out again.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  ADMIN,
  FakeHost,
  PROFILE_PATH,
  TOKEN_PATH,
  answerApproval,
  codeFrom,
  deliverCallback,
  launchBrowser,
  openConsole,
  readApiCache,
  screenshot,
  startService,
  waitForApiCache,
} from "./harness.mjs";

const SIGN_IN_TEXT = "Signing in opens your browser. Approve the request there and this window will pick it up.";

describe("browser sign-in", { timeout: 120_000 }, () => {
  let service;
  let browser;
  let page;
  let requests;
  const host = new FakeHost();

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    ({ page, requests } = await openConsole(browser, host));
    page.setDefaultTimeout(15_000);
  });

  after(async () => {
    await browser?.close().catch(() => {});
    await service?.stop();
  });

  test("signs in through the approval page and stores the session in the vault", async () => {
    await page.goto(`${service.url}/`);
    await page.getByRole("heading", { name: "Tallyvane" }).waitFor();
    await page.getByText(SIGN_IN_TEXT).waitFor();
    assert.ok(host.invocations("load_session").length >= 1, "the gate asked the vault for a session");
    await screenshot(page, "signin-signed-out");

    const signInButton = page.getByRole("button", { name: "Sign in", exact: true });
    await signInButton.click();
    const waiting = page.getByRole("button", { name: "Waiting for your browser..." });
    await waiting.waitFor();
    assert.equal(await waiting.isDisabled(), true, "the button cannot be pressed while waiting");
    await screenshot(page, "signin-waiting");

    const approvalUrl = new URL(await host.nextOpenedUrl());
    assert.equal(approvalUrl.origin, service.url);
    assert.equal(approvalUrl.pathname, "/desktop/authorize");
    assert.deepEqual([...approvalUrl.searchParams.keys()], ["challenge", "device"]);
    assert.match(approvalUrl.searchParams.get("challenge"), /^[A-Za-z0-9_-]{43}$/);
    assert.equal(approvalUrl.searchParams.get("device"), "Tallyvane desktop (Linux PC)");

    const { status, location } = await answerApproval(page.context(), approvalUrl.href);
    assert.equal(status, 302);
    const code = codeFrom(location);
    assert.equal(host.invocations("save_session").length, 0, "nothing is stored before the callback");

    const before = Math.floor(Date.now() / 1000);
    const profileAnswer = page.waitForResponse((r) => new URL(r.url()).pathname === PROFILE_PATH);
    await deliverCallback(page, code);
    await page.getByRole("button", { name: "Sign out", exact: true }).last().waitFor();
    await page.waitForURL(/#\/campaigns$/);

    const exchanges = requests.filter((r) => r.method === "POST" && r.path === TOKEN_PATH);
    assert.equal(exchanges.length, 1, "one code exchange");
    const exchangeBody = JSON.parse(exchanges[0].request.postData());
    assert.equal(exchangeBody.code, code);
    assert.match(exchangeBody.code_verifier, /^[A-Za-z0-9_-]{43}$/);
    assert.equal((await exchanges[0].request.allHeaders()).authorization, undefined, "the exchange carries no bearer token");

    const saves = host.invocations("save_session");
    assert.equal(saves.length, 1);
    const session = saves[0].args.session;
    assert.deepEqual(Object.keys(session).sort(), ["access_token", "expires_at", "refresh_token", "session_id"]);
    for (const field of ["access_token", "refresh_token", "session_id"]) {
      assert.equal(typeof session[field], "string");
      assert.notEqual(session[field], "", `${field} is not empty`);
    }
    assert.ok(Number.isInteger(session.expires_at));
    assert.ok(session.expires_at > before, "the access token expires in the future");
    assert.deepEqual(host.stored, session, "the vault holds the saved session");

    // The signed-in console talks to the service with the stored token.
    const profile = await profileAnswer;
    assert.equal((await profile.request().allHeaders()).authorization, `Bearer ${session.access_token}`);
    assert.equal(profile.status(), 200);
    assert.equal((await profile.json()).email, ADMIN);
    await screenshot(page, "signin-signed-in");
  });

  test("a reload stays signed in from the vault without a second sign-in", async () => {
    const stored = host.stored;
    assert.ok(stored, "signed in by the previous scenario");
    const loadsBefore = host.invocations("load_session").length;
    const openedBefore = host.opened.length;
    const seenBefore = requests.length;

    const profile = page.waitForResponse((r) => new URL(r.url()).pathname === PROFILE_PATH);
    await page.reload();
    await page.getByRole("button", { name: "Sign out", exact: true }).last().waitFor();
    const profileAnswer = await profile;

    assert.ok(host.invocations("load_session").length > loadsBefore, "the session came from the vault");
    assert.equal(host.opened.length, openedBefore, "no browser was opened");
    assert.equal(await page.getByRole("button", { name: "Sign in", exact: true }).count(), 0);
    const since = requests.slice(seenBefore);
    assert.equal(since.filter((r) => r.path === TOKEN_PATH).length, 0, "no second code exchange");
    assert.equal((await profileAnswer.request().allHeaders()).authorization, `Bearer ${stored.access_token}`);
    assert.equal(profileAnswer.status(), 200);
    assert.deepEqual(host.stored, stored, "a valid session is not rewritten");
  });

  test("web-only addresses land on the not-on-desktop screen, with and without the campaign shell", async () => {
    const cases = [
      { address: "#/account", inShell: false },
      { address: "#/campaigns/abc/billing", inShell: true },
    ];
    for (const { address, inShell } of cases) {
      await page.goto(`${service.url}/${address}`);
      await page.getByRole("heading", { name: "Not on the desktop console" }).waitFor();
      assert.equal(
        await page.getByRole("navigation").count() > 0,
        inShell,
        `${address} ${inShell ? "inside" : "outside"} the campaign shell`,
      );
      await screenshot(page, `routes-${address.replace(/[^a-z]+/g, "-").replace(/^-|-$/g, "")}`);
      await page.getByRole("button", { name: "Back to campaigns" }).click();
      await page.waitForURL(/#\/campaigns$/);
    }
    assert.equal(await page.getByRole("button", { name: "Sign in", exact: true }).count(), 0, "still signed in");
  });

  test("the theme menu switches to dark at once and the choice survives a reload", async () => {
    const root = page.locator("html");
    assert.equal(await root.getAttribute("class"), "light");
    await page.getByRole("button", { name: "Toggle theme" }).click();
    await page.getByRole("menuitem", { name: "Dark" }).click();
    await page.waitForFunction(() => document.documentElement.classList.contains("dark"));
    assert.equal(await root.evaluate((el) => el.classList.contains("light")), false);
    assert.equal(await root.evaluate((el) => el.style.colorScheme), "dark");
    assert.equal(await page.evaluate(() => localStorage.getItem("tv-theme")), "dark");
    const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(await background(), "rgb(23, 23, 23)");
    await screenshot(page, "theme-dark-signed-in");

    await page.reload();
    await page.getByRole("button", { name: "Sign out", exact: true }).last().waitFor();
    assert.equal(await root.evaluate((el) => el.classList.contains("dark")), true);
    assert.equal(await background(), "rgb(23, 23, 23)");

    await page.getByRole("button", { name: "Toggle theme" }).click();
    const dark = page.getByRole("menuitem", { name: /Dark/ });
    assert.match(await dark.innerText(), /\bon$/, "the current choice is marked");
    await page.getByRole("menuitem", { name: /Light/ }).click();
    await page.waitForFunction(() => document.documentElement.classList.contains("light"));
    assert.equal(await background(), "rgb(255, 255, 255)");
  });

  test("signing out clears the vault and the cached responses and shows the sign-in screen", async () => {
    // The profile read of the signed-in console is a cacheable reference read.
    const cached = await waitForApiCache(page, (records) => records.length > 0, "filled");
    assert.ok(
      cached.some((entry) => entry.key === `global|GET ${PROFILE_PATH}` && entry.ttl_class === "reference"),
      `the profile answer is cached: ${JSON.stringify(cached.map((e) => e.key))}`,
    );

    const clearsBefore = host.invocations("clear_session").length;
    await page.getByRole("button", { name: "Sign out", exact: true }).last().click();
    await page.getByRole("button", { name: "Sign in", exact: true }).waitFor();
    await page.getByRole("heading", { name: "Tallyvane" }).waitFor();

    assert.equal(host.invocations("clear_session").length, clearsBefore + 1);
    assert.equal(host.stored, null, "the vault is empty");
    assert.deepEqual(await readApiCache(page), [], "the response cache store is empty");
    await screenshot(page, "signin-after-sign-out");

    // Nothing brings the old session back.
    await page.reload();
    await page.getByRole("button", { name: "Sign in", exact: true }).waitFor();
    assert.equal(await page.getByRole("button", { name: "Sign out", exact: true }).last().count(), 0);
  });
});
