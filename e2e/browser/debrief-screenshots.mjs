// Screenshots of the debrief screen in both themes at 1280x800 and 1024x700:
// the election-night campaign's ward chart and ward table, and a campaign
// without a previous election. Saved under e2e/artifacts/browser/.
// Run after scripts/test-e2e-browser.sh has built what it needs:
//   unshare -n bash -c 'ip link set lo up && node e2e/browser/debrief-screenshots.mjs'
import { FakeHost, launchBrowser, openConsole, signIn, startService } from "./harness.mjs";

const SIZES = [
  { width: 1280, height: 800 },
  { width: 1024, height: 700 },
];
const ELECTION_NIGHT = "cmp-president-2027";
const WITHOUT_BASELINE = "cmp-mca-kondele";

const service = await startService();
const browser = await launchBrowser();
try {
  const host = new FakeHost();
  const { page } = await openConsole(browser, host);
  page.setDefaultTimeout(20_000);
  await page.goto(`${service.url}/`);
  await signIn(page, host);
  for (const colorScheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme });
    await page.evaluate((theme) => localStorage.setItem("tv-theme", theme), colorScheme);
    for (const size of SIZES) {
      await page.setViewportSize(size);
      const tag = `${colorScheme}-${size.width}x${size.height}`;
      await page.evaluate(() =>
        localStorage.removeItem("tv.chartview.cmp-president-2027.debrief.warddelta"),
      );
      await page.goto(`${service.url}/#/campaigns/${ELECTION_NIGHT}/debrief`);
      await page.reload();
      await page.getByTestId("debrief-ward-delta").locator("svg").first().waitFor();
      await page.screenshot({ path: `e2e/artifacts/browser/debrief-chart-${tag}.png` });
      await page.getByRole("button", { name: "Table", exact: true }).click();
      await page.getByRole("table").waitFor();
      await page.getByRole("table").scrollIntoViewIfNeeded();
      await page.screenshot({ path: `e2e/artifacts/browser/debrief-table-${tag}.png` });

      await page.goto(`${service.url}/#/campaigns/${WITHOUT_BASELINE}/debrief`);
      await page.getByText(/No previous election attached|Once your agents/).first().waitFor();
      await page.screenshot({ path: `e2e/artifacts/browser/debrief-no-baseline-${tag}.png` });
    }
  }
} finally {
  await browser.close().catch(() => {});
  await service.stop();
}
