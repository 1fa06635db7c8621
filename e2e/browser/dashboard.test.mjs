// The campaign dashboard against the local service: the pre-election layout,
// a counting campaign, the offline notice, the export sheet and its files.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, readFile } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { FakeHost, launchBrowser, openConsole, screenshot, signIn, startService } from "./harness.mjs";

const ARTIFACTS = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../artifacts/browser");
const COUNTING = "cmp-president-2027";
const TEN_DAYS_OUT = "cmp-mp-kibra-by-election";

describe("dashboard", { timeout: 300_000 }, () => {
  let service;
  let browser;
  let page;
  let context;
  const host = new FakeHost();

  const openDashboard = async (campaignId) => {
    await page.goto(`${service.url}/#/campaigns/${campaignId}/dashboard`);
  };

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    ({ context, page } = await openConsole(browser, host));
    page.setDefaultTimeout(20_000);
    // The dashboard's guided tour would cover the page (and catch the clicks): mark it seen.
    // The theme follows the emulated colour scheme, for the screenshots in both themes.
    await page.addInitScript(
      (ids) => {
        ids.forEach((id) => localStorage.setItem(`tallyvane:tour-done:dashboard-vp:${id}`, new Date().toISOString()));
        localStorage.setItem("tv-theme", "system");
      },
      [COUNTING, TEN_DAYS_OUT],
    );
    await page.goto(`${service.url}/`);
    await signIn(page, host);
  });

  after(async () => {
    await browser?.close().catch(() => {});
    await service?.stop();
  });

  test("a campaign ten days out shows the countdown, mobilization and no projections", async () => {
    await openDashboard(TEN_DAYS_OUT);
    const countdown = page.getByRole("region", { name: "Election countdown" });
    await countdown.getByText("10 days to go").waitFor();
    await page.getByText("Contacts This Week").waitFor();
    await page.getByRole("region", { name: "Campaign manager action queue" }).waitFor();
    assert.equal(await page.getByRole("region", { name: "Projections" }).count(), 0);
    assert.equal(await page.getByText(/^E-day/).count(), 0, "no countdown badge before the day");
    await screenshot(page, "dashboard-pre-election");
  });

  test("a counting campaign shows tiles, queue, shares, projections and insights", async () => {
    await openDashboard(COUNTING);
    await page.getByText("Stations Reported").waitFor();
    await page.getByText("E-day today").waitFor();
    const queue = page.getByRole("region", { name: "Campaign manager action queue" });
    await queue.getByRole("link").first().waitFor();
    const actions = await queue.getByRole("link").count();
    assert.ok(actions >= 1 && actions <= 5, `between one and five actions, got ${actions}`);
    const shares = page.getByRole("region", { name: "Candidate result snapshot" });
    await shares.getByText(/votes ·/).first().waitFor();
    assert.equal(await shares.getByText("spoilt_ballots").count(), 0);
    await page.getByText(/^Coverage: .* · Confidence: /).waitFor();
    await page.getByText(/PROJECTED|FINAL/).first().waitFor();
    await page.getByRole("region", { name: "Insights" }).waitFor();
    await page.getByText("Latest published poll").waitFor();
  });

  test("offline after a load shows Not live. with the time the counts were saved", async () => {
    await openDashboard(COUNTING);
    await page.getByText("Stations Reported").waitFor();
    // The unfiltered dashboard read is in the response cache once it has loaded.
    await page.waitForFunction(
      () =>
        new Promise((resolve) => {
          const open = indexedDB.open("tallyvane-tallyvane");
          open.onsuccess = () => {
            const all = open.result.transaction("api_cache").objectStore("api_cache").getAll();
            all.onsuccess = () => resolve(all.result.some((r) => /\/dashboard$/.test(r.key)));
            all.onerror = () => resolve(false);
          };
          open.onerror = () => resolve(false);
        }),
    );
    // The page must start online for the drop to be an event (the e2e script gives the browser a link).
    assert.equal(await page.evaluate(() => navigator.onLine), true, "the browser reports itself online");
    await context.setOffline(true);
    const notice = page.getByRole("status").filter({ hasText: "Not live." });
    await notice.waitFor();
    assert.match(
      await notice.innerText(),
      /Not live\. These counts were saved at \d\d:\d\d \((moments ago|\d+ min ago)\) and have not updated since the connection dropped\./,
    );
    await screenshot(page, "dashboard-offline");
    await context.setOffline(false);
    await notice.waitFor({ state: "detached" });
  });

  test("the report follows the level, and CSV and PDF download under the service's names", async () => {
    await openDashboard(COUNTING);
    await page.getByText("Stations Reported").waitFor();
    await page.getByRole("button", { name: "Export", exact: true }).first().click();
    const panel = page.getByTestId("export-panel");
    await panel.getByText(/for county aggregation/).waitFor();
    await panel.getByRole("button", { name: "Ward", exact: true }).click();
    await panel.getByText(/for ward aggregation/).waitFor();
    await screenshot(page, "dashboard-export-sheet");

    const [csv] = await Promise.all([page.waitForEvent("download"), panel.getByTestId("export-csv-link").click()]);
    assert.match(csv.suggestedFilename(), new RegExp(`^tallyvane-${COUNTING}-ward-\\d{8}-\\d{4}\\.csv$`));
    const csvText = await readFile(await csv.path(), "utf8");
    assert.match(csvText.split("\r\n")[0], /^level,area_id,area,county,stations_reported,stations_total,/);
    assert.ok(csvText.split("\r\n").length > 100, "one row per ward in scope");

    await panel.getByRole("button", { name: "County", exact: true }).click();
    await panel.getByText(/for county aggregation/).waitFor();
    const [pdf] = await Promise.all([page.waitForEvent("download"), panel.getByTestId("export-pdf-link").click()]);
    assert.match(pdf.suggestedFilename(), new RegExp(`^tallyvane-${COUNTING}-county-\\d{8}-\\d{4}\\.pdf$`));
    await mkdir(ARTIFACTS, { recursive: true });
    const saved = path.join(ARTIFACTS, "dashboard-briefing.pdf");
    await pdf.saveAs(saved);
    assert.equal((await readFile(saved)).subarray(0, 5).toString(), "%PDF-");
    // A picture of the first page to look at (pdftoppm from poppler-utils, when installed).
    await promisify(execFile)("pdftoppm", ["-png", "-r", "60", "-f", "1", "-l", "1", saved, saved.replace(/\.pdf$/, "")]).catch(
      () => {},
    );
    await page.keyboard.press("Escape");
    await panel.waitFor({ state: "detached" });
  });

  test("screenshots of the largest campaign in both themes and both window sizes", async () => {
    for (const colorScheme of ["light", "dark"]) {
      for (const [width, height] of [
        [1280, 800],
        [1024, 700],
      ]) {
        await page.emulateMedia({ colorScheme });
        await page.setViewportSize({ width, height });
        await openDashboard(COUNTING);
        await page.getByText("Stations Reported").waitFor();
        await page.getByText(/^Coverage: /).waitFor();
        await screenshot(page, `dashboard-${colorScheme}-${width}x${height}`);
      }
    }
  });
});
