// The campaign list and the campaign shell against the seeded election:
// sections by capability, the single-campaign skip, the party-slate race
// switcher, the demonstration campaign without requests, and screenshots.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { FakeHost, launchBrowser, openConsole, screenshot, signIn, startService } from "./harness.mjs";

const ALL_SECTIONS = [
  "Dashboard",
  "Stations",
  "Submit Results",
  "Results Review",
  "Incidents",
  "Results",
  "Debrief",
  "Races",
];

/** The labels of the shell's section links, in order. */
async function sectionLabels(page) {
  const nav = page.getByTestId("varirad-nav");
  await nav.waitFor();
  return (await nav.getByRole("link").allInnerTexts()).map((text) => text.trim().split("\n")[0]);
}

/** A fresh browser context signed in as `account`. */
async function signedIn(browser, service, account, options = {}) {
  const host = new FakeHost();
  const opened = await openConsole(browser, host, options);
  opened.page.setDefaultTimeout(15_000);
  await opened.page.goto(`${service.url}/`);
  await signIn(opened.page, host, { button: `Approve as ${account}` });
  return opened;
}

describe("campaign list and shell", { timeout: 240_000 }, () => {
  let service;
  let browser;

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close().catch(() => {});
    await service?.stop();
  });

  test("the administrator's workspace lists campaigns, slates and the account card", async () => {
    const { page, context } = await signedIn(browser, service, "admin@tallyvane.test");
    await page.getByRole("heading", { name: /^Welcome back, / }).waitFor();
    await page.getByTestId("workspace-campaign").first().waitFor();
    const cards = await page.getByTestId("workspace-campaign").count();
    assert.ok(cards >= 5, `campaign cards shown: ${cards}`);
    // The Civic Path Alliance slate is in the parties list: it shows as a party card.
    assert.equal(await page.getByTestId("workspace-party").count(), 1);
    await page.getByRole("heading", { name: "Account" }).waitFor();
    await page.getByText(/^Updated \d\d:\d\d EAT$/).waitFor();
    await screenshot(page, "campaigns-list-light");
    await page.emulateMedia({ colorScheme: "dark" });
    await page.getByRole("button", { name: "Toggle theme" }).click();
    await page.getByRole("menuitem", { name: /Dark/ }).click();
    await screenshot(page, "campaigns-list-dark");
    await context.close();
  });

  test("the administrator sees all eight sections; the shell's tools and breadcrumb", async () => {
    const { page, context } = await signedIn(browser, service, "admin@tallyvane.test");
    await page.getByTestId("workspace-campaign").first().waitFor();
    await page.goto(`${service.url}/#/campaigns/cmp-president-2027/stations`);
    await page.getByTestId("varirad-shell").waitFor();
    await page.waitForFunction(
      () => document.querySelectorAll('[data-testid="varirad-nav"] a').length === 8,
    );
    assert.deepEqual(await sectionLabels(page), ALL_SECTIONS);
    const current = page.getByTestId("varirad-nav").locator('[aria-current="page"]');
    assert.equal((await current.innerText()).trim(), "Stations");
    await page.getByRole("navigation", { name: "Breadcrumb" }).getByText("Stations").waitFor();
    await page.getByRole("button", { name: "Notifications (5 new)" }).waitFor();
    await page.keyboard.press("Escape");
    // A tour may open on first visit; close it before the screenshot.
    await page.locator(".driver-popover").waitFor({ timeout: 5_000 }).catch(() => {});
    await page.keyboard.press("Escape");
    await screenshot(page, "campaigns-shell-light");
    // "g" then "r" opens Results Review.
    await page.keyboard.press("g");
    await page.keyboard.press("r");
    await page.waitForURL(/#\/campaigns\/cmp-president-2027\/review$/);
    await context.close();
  });

  test("a conflicts-only member sees Results Review and no gated section it may not use", async () => {
    const { page, context } = await signedIn(browser, service, "conflicts@tallyvane.test");
    await page.getByTestId("workspace-campaign").first().waitFor();
    await page.goto(`${service.url}/#/campaigns/cmp-president-2027/review`);
    await page.getByTestId("varirad-nav").getByRole("link", { name: "Results Review" }).waitFor();
    const labels = await sectionLabels(page);
    assert.ok(labels.includes("Results Review"));
    assert.ok(!labels.includes("Dashboard"), "no dashboard.view");
    assert.ok(!labels.includes("Submit Results"), "no results.submit");
    await context.close();
  });

  test("an account with one campaign skips the list and opens its dashboard", async () => {
    const { page, context } = await signedIn(browser, service, "agent@tallyvane.test");
    await page.waitForURL(/#\/campaigns\/cmp-president-2027\/dashboard$/);
    await page.getByTestId("varirad-shell").waitFor();
    assert.equal(await page.getByTestId("workspace-campaign").count(), 0);
    await context.close();
  });

  test("a party slate race shows the race switcher and switches keeping the section", async () => {
    const { page, context } = await signedIn(browser, service, "admin@tallyvane.test");
    await page.getByTestId("workspace-campaign").first().waitFor();
    await page.goto(`${service.url}/#/campaigns/cmp-slate-senator-kiambu/stations`);
    const switcher = page.getByTestId("campaign-switcher");
    await switcher.waitFor();
    assert.match(await switcher.getAttribute("aria-label"), /^Switch race - currently /);
    await switcher.click();
    await page.getByRole("menuitemcheckbox").nth(2).waitFor();
    assert.equal(await page.getByRole("menuitemcheckbox").count(), 3);
    await page.getByRole("menuitemcheckbox", { name: /Woman Rep/ }).click();
    await page.waitForURL(/#\/campaigns\/cmp-slate-woman-rep-kiambu\/stations$/);
    // A campaign outside any slate shows its plain name.
    await page.goto(`${service.url}/#/campaigns/cmp-mca-kondele/stations`);
    await page.getByTestId("varirad-nav").waitFor();
    await page.getByText("Kondele", { exact: false }).first().waitFor();
    assert.equal(await page.getByTestId("campaign-switcher").count(), 0);
    await context.close();
  });

  test("the demonstration campaign makes no request for its campaign, membership or notifications", async () => {
    const { page, requests, context } = await signedIn(browser, service, "admin@tallyvane.test", {
      colorScheme: "dark",
    });
    await page.getByTestId("workspace-campaign").first().waitFor();
    const before = requests.length;
    await page.goto(`${service.url}/#/campaigns/demo/dashboard`);
    await page.getByText("[Demo] Presidential Parallel Count 2027").first().waitFor();
    await page.waitForFunction(
      () => document.querySelectorAll('[data-testid="varirad-nav"] a').length > 0,
    );
    await page.getByRole("button", { name: "Notifications", exact: true }).waitFor();
    await page.waitForTimeout(500);
    const demoCalls = requests.slice(before).filter((r) => r.path.includes("/campaigns/demo"));
    assert.deepEqual(
      demoCalls.map((r) => r.path),
      [],
    );
    await page.keyboard.press("Escape");
    await page.evaluate(() => localStorage.setItem("tv-theme", "dark"));
    await page.reload();
    await page.getByTestId("varirad-nav").waitFor();
    await page.keyboard.press("Escape");
    await screenshot(page, "campaigns-shell-demo-dark");
    await page.setViewportSize({ width: 900, height: 800 });
    await screenshot(page, "campaigns-shell-900-dark");
    await context.close();
  });

  test("at 900 px wide the shell keeps its sidebar; below 768 px it becomes a sheet with a bottom bar", async () => {
    const { page, context } = await signedIn(browser, service, "admin@tallyvane.test");
    await page.getByTestId("workspace-campaign").first().waitFor();
    await page.setViewportSize({ width: 900, height: 800 });
    await screenshot(page, "campaigns-list-900");
    await page.goto(`${service.url}/#/campaigns/cmp-governor-nairobi-2027/stations`);
    await page.getByTestId("varirad-nav").waitFor();
    await page.keyboard.press("Escape");
    await screenshot(page, "campaigns-shell-900");
    await page.setViewportSize({ width: 700, height: 800 });
    await page.getByTestId("varirad-nav-mobile").waitFor();
    await page.getByTestId("varirad-shell-home-mobile").waitFor();
    await context.close();
  });
});
