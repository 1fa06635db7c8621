// Screenshots of the debrief screen in both themes at 1280x800 and 1024x700:
// the election-night campaign's ward chart and ward table, and a campaign
// without a previous election. Saved under e2e/artifacts/browser/.
// Run after scripts/test-e2e-browser.sh has built what it needs:
//   unshare -n bash -c 'ip link set lo up && node e2e/browser/debrief-screenshots.mjs'
import { inEveryThemeAndSize } from "./harness.mjs";

const ELECTION_NIGHT = "cmp-president-2027";
const WITHOUT_BASELINE = "cmp-mca-kondele";

await inEveryThemeAndSize(
  async ({ page, service, tag }) => {
    await page.evaluate(() => localStorage.removeItem("tv.chartview.cmp-president-2027.debrief.warddelta"));
    await page.goto(`${service.url}/#/campaigns/${ELECTION_NIGHT}/debrief`);
    await page.reload();
    await page.getByTestId("debrief-ward-delta").locator("svg").first().waitFor();
    await page.screenshot({ path: `e2e/artifacts/browser/debrief-chart-${tag}.png` });
    await page.getByRole("button", { name: "Table", exact: true }).click();
    await page.getByRole("table").waitFor();
    await page.getByRole("table").scrollIntoViewIfNeeded();
    await page.screenshot({ path: `e2e/artifacts/browser/debrief-table-${tag}.png` });

    await page.goto(`${service.url}/#/campaigns/${WITHOUT_BASELINE}/debrief`);
    await page
      .getByText(/No previous election attached|Once your agents/)
      .first()
      .waitFor();
    await page.screenshot({ path: `e2e/artifacts/browser/debrief-no-baseline-${tag}.png` });
  },
  { timeoutMs: 20000 },
);
