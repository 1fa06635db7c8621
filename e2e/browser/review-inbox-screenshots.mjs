// Screenshots of the review inbox with the largest seeded campaign: the queue
// with a bulk selection, the conflicts tab with a conflict side by side, and
// the anomalies tab with an alert open, in both themes at 1280x800
// and 1024x700, saved under e2e/artifacts/browser/.
// Run after scripts/test-e2e-browser.sh has built what it needs:
//   unshare -n bash -c 'ip link set lo up && node e2e/browser/review-inbox-screenshots.mjs'
import { inEveryThemeAndSize } from "./harness.mjs";

const CAMPAIGN = "cmp-president-2027";

await inEveryThemeAndSize(async ({ page, service, tag }) => {
  const path = (name) => `e2e/artifacts/browser/review-inbox-${name}-${tag}.png`;
  await page.goto(`${service.url}/#/campaigns/${CAMPAIGN}/review`);
  await page.evaluate((key) => localStorage.setItem(key, new Date().toISOString()), `tallyvane:tour-done:review:${CAMPAIGN}`);
  await page.reload();
  await page.getByTestId("reviewer-pane").getByText("Reviewing as").waitFor();
  for (const n of [0, 1, 3]) await page.getByTestId("queue-row").nth(n).getByRole("checkbox").check();
  await page.keyboard.press("j");
  await page.screenshot({ path: path("queue") });
  await page.getByRole("button", { name: "Clear", exact: true }).click();

  await page.goto(`${service.url}/#/campaigns/${CAMPAIGN}/review?tab=conflicts`);
  await page.getByTestId("conflict-detail").getByRole("region", { name: "Second submission" }).waitFor();
  await page.waitForTimeout(500); // the location map's first tiles
  await page.screenshot({ path: path("conflicts") });

  await page.goto(`${service.url}/#/campaigns/${CAMPAIGN}/review?tab=anomalies`);
  await page.getByRole("button", { name: /^Open alert/ }).first().waitFor();
  await page.screenshot({ path: path("anomalies") });
  // The seeded election raises no first-digit alert (its counts span too few
  // orders of magnitude); a rehearsed day's straying county does. The panel
  // is shown with the first alert listed.
  await page.getByRole("button", { name: /^Open alert/ }).first().click();
  await page.getByTestId("alert-panel").waitFor();
  await page.screenshot({ path: path("alert") });
  await page.keyboard.press("Escape");
});
