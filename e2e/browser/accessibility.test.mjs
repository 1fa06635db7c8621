// Every screen of the console, in both themes at 1280x800 with the counting-day
// campaign on screen, checked by axe-core against the WCAG 2.1 A and AA rules.
// One service and one sign-in serve the whole loop; a screen joins it by adding
// one entry to SCREENS.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { FakeHost, launchBrowser, openConsole, signIn, skipTours, startService } from "./harness.mjs";

const CAMPAIGN = "cmp-president-2027";
const CHECKLIST_CAMPAIGN = "cmp-mca-kondele";
const WCAG_TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"];
const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

const section = (tail, campaign = CAMPAIGN) => `/campaigns/${campaign}/${tail}`;

/**
 * The screens to check: the in-page address and what shows the screen has
 * its data (a locator to wait for). Later screens join with one entry here.
 */
const SCREENS = [
  { name: "campaign list", path: "/campaigns", ready: (page) => page.getByTestId("workspace-campaign").first() },
  { name: "dashboard", path: section("dashboard"), ready: (page) => page.getByText(/^Coverage: .* · Confidence: /) },
  {
    name: "setup checklist",
    path: section("dashboard", CHECKLIST_CAMPAIGN),
    ready: (page) => page.getByTestId("setup-checklist").getByText("Get your campaign ready"),
  },
  { name: "stations", path: section("stations"), ready: (page) => page.getByTestId("station-row").first() },
  { name: "drilldown", path: section("drilldown"), ready: (page) => page.getByTestId("drilldown-children") },
  {
    name: "drilldown county",
    path: section("drilldown/county/47"),
    ready: (page) => page.getByTestId("breadcrumb-current-county"),
  },
  { name: "submit", path: section("submit"), ready: (page) => page.getByTestId("submit-form") },
  {
    name: "debrief",
    path: section("debrief"),
    ready: (page) => page.getByTestId("debrief-ward-delta").locator("svg").first(),
  },
  {
    name: "races",
    path: section("races"),
    ready: (page) => page.getByTestId("race-card").getByTestId("ballot-candidate").first(),
  },
  { name: "incidents", path: section("incidents"), ready: (page) => page.getByTestId("incident-row").first() },
  {
    name: "submissions",
    path: section("submissions"),
    ready: (page) => page.getByRole("table", { name: "Submissions" }).getByRole("link", { name: /^View chain/ }).first(),
  },
  {
    name: "results review",
    path: section("review"),
    ready: (page) => page.getByTestId("reviewer-pane").getByText("Reviewing as"),
  },
  {
    // Statistics and list arrive together: the tiles mean the list is drawn.
    name: "review conflicts",
    path: section("review?tab=conflicts"),
    ready: (page) => page.getByText("Diff agents"),
  },
  {
    name: "review anomalies",
    path: section("review?tab=anomalies"),
    ready: (page) => page.getByText(/^(needs attention|all clear)$/),
  },
  {
    name: "not on the desktop, in the shell",
    path: section("billing"),
    ready: (page) => page.getByRole("heading", { name: "Not on the desktop console" }),
  },
  {
    name: "not on the desktop",
    path: "/account",
    ready: (page) => page.getByRole("heading", { name: "Not on the desktop console" }),
  },
];

const THEMES = ["light", "dark"];

/** Runs axe-core on the page as it is now; resolves with its violations. */
async function violations(page) {
  await page.evaluate(`if (!window.axe) { ${AXE_SOURCE} }`);
  return page.evaluate(
    (tags) =>
      window.axe
        .run(document, { runOnly: { type: "tag", values: tags }, resultTypes: ["violations"] })
        .then((result) => result.violations),
    WCAG_TAGS,
  );
}

/** One line per failing element: rule, target, and axe's summary (contrast figures included). */
function describeViolations(found) {
  return found
    .flatMap((violation) =>
      violation.nodes.map(
        (node) =>
          `  ${violation.id} (${violation.impact}) ${node.target.join(" ")}\n` +
          `    ${node.failureSummary.replace(/\n\s*/g, " ")}\n    ${node.html.slice(0, 160)}`,
      ),
    )
    .join("\n");
}

/** Applies a theme the way a user's stored choice does: stored, then the page drawn afresh. */
async function applyTheme(page, theme) {
  await page.emulateMedia({ colorScheme: theme });
  await page.evaluate((choice) => localStorage.setItem("tv-theme", choice), theme);
  await page.reload();
}

describe("accessibility", () => {
  let service;
  let browser;
  let page;
  let host;

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    host = new FakeHost();
    ({ page } = await openConsole(browser, host));
    page.setDefaultTimeout(60_000);
    await skipTours(page, [CAMPAIGN, CHECKLIST_CAMPAIGN]);
  });

  after(async () => {
    await browser?.close().catch(() => {});
    await service?.stop();
  });

  test("every screen in both themes answers no WCAG 2.1 A/AA violation", async () => {
    const failures = [];
    await page.goto(`${service.url}/`);
    for (const theme of THEMES) {
      await applyTheme(page, theme);
      await page.getByRole("button", { name: "Sign in", exact: true }).waitFor();
      const found = await violations(page);
      if (found.length > 0) failures.push(`sign-in screen, ${theme}:\n${describeViolations(found)}`);
    }
    await signIn(page, host);

    for (const theme of THEMES) {
      await applyTheme(page, theme);
      await page.getByRole("button", { name: "Sign out", exact: true }).last().waitFor();
      for (const screen of SCREENS) {
        await page.goto(`${service.url}/#${screen.path}`);
        await screen.ready(page).waitFor();
        const found = await violations(page);
        if (found.length > 0) failures.push(`${screen.name} (${screen.path}), ${theme}:\n${describeViolations(found)}`);
      }
    }
    assert.equal(failures.length, 0, `WCAG 2.1 A/AA violations:\n${failures.join("\n")}`);
  });
});
