// Screenshots of the incidents screen with the largest seeded campaign: the
// Open tab with its breakdown, the breakdown over time on All, and a row's
// actions menu, in both themes at 1280x800 and 1024x700, saved under
// e2e/artifacts/browser/.
// Run after scripts/test-e2e-browser.sh has built what it needs:
//   unshare -n bash -c 'ip link set lo up && node e2e/browser/incidents-screenshots.mjs'
import { inEveryThemeAndSize } from "./harness.mjs";

const CAMPAIGN = "cmp-president-2027";

await inEveryThemeAndSize(async ({ page, service, tag }) => {
  const path = (name) => `e2e/artifacts/browser/incidents-${name}-${tag}.png`;
  await page.goto(`${service.url}/#/campaigns/${CAMPAIGN}/incidents`);
  await page.reload();
  await page.getByTestId("incident-row").first().waitFor();
  await page.screenshot({ path: path("open") });

  await page.getByRole("tab", { name: "All", exact: true }).click();
  await page.getByTestId("incident-row").first().waitFor();
  await page.getByRole("button", { name: "Over time" }).click();
  await page.screenshot({ path: path("all-over-time") });
  await page.getByRole("button", { name: "By severity" }).click();

  await page.getByRole("button", { name: /^Actions for / }).nth(1).click();
  await page.getByRole("menuitem", { name: "Resolve" }).waitFor();
  await page.screenshot({ path: path("menu") });
  await page.keyboard.press("Escape");
});
