// Screenshots of the review screens with the largest seeded campaign: the
// submissions register, a misread form beside its photo, the photo zoomed in
// and the confirmation dialog, in both themes at 1280x800 and 1024x700, saved
// under e2e/artifacts/browser/.
// Run after scripts/test-e2e-browser.sh has built what it needs:
//   unshare -n bash -c 'ip link set lo up && node e2e/browser/review-screenshots.mjs'
import { inEveryThemeAndSize } from "./harness.mjs";

const CAMPAIGN = "cmp-president-2027";

await inEveryThemeAndSize(async ({ page, service, tag }) => {
  const path = (name) => `e2e/artifacts/browser/review-${name}-${tag}.png`;
  await page.goto(`${service.url}/#/campaigns/${CAMPAIGN}/submissions`);
  await page.evaluate((key) => localStorage.setItem(key, new Date().toISOString()), `tallyvane:tour-done:review:${CAMPAIGN}`);
  await page.reload();
  await page.getByRole("table", { name: "Submissions" }).getByRole("link").first().waitFor();
  await page.screenshot({ path: path("submissions") });

  await page.goto(`${service.url}/#/campaigns/${CAMPAIGN}/review`);
  await page.getByTestId("reviewer-pane").getByText("Reviewing as").waitFor();
  await page.waitForFunction(() => {
    const image = document.querySelector('[data-testid="photo-image"]');
    return image && image.complete && image.naturalWidth > 0;
  });
  await page.getByTestId("photo-zoom-level").waitFor();
  await page.waitForTimeout(300); // the fit's 120 ms ease
  await page.screenshot({ path: path("reviewer") });

  for (let i = 0; i < 4; i += 1) await page.getByTestId("photo-zoom-in").click();
  await page.screenshot({ path: path("zoomed") });
  await page.getByTestId("photo-reset").click();

  await page.getByRole("button", { name: "Accept" }).click();
  await page.getByTestId("review-confirm-dialog").waitFor();
  await page.screenshot({ path: path("dialog") });
  await page.keyboard.press("Escape");
});
