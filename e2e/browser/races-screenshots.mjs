// Screenshots of the races screen, its two sheets and the setup card in both
// themes at 1280x800 and 1024x700, saved under e2e/artifacts/browser/.
// Run after scripts/test-e2e-browser.sh has built what it needs:
//   unshare -n bash -c 'ip link set lo up && node e2e/browser/races-screenshots.mjs'
import { inEveryThemeAndSize } from "./harness.mjs";

const RACES = "cmp-president-2027";
const CHECKLIST = "cmp-mca-kondele";

await inEveryThemeAndSize(
  async ({ page, service, tag }) => {
    await page.goto(`${service.url}/#/campaigns/${RACES}/races`);
    await page.reload();
    const card = page.getByTestId("race-card");
    await card.getByTestId("ballot-candidate").first().waitFor();
    await page.screenshot({ path: `e2e/artifacts/browser/races-${tag}.png` });
    await card.getByRole("button", { name: "Edit", exact: true }).first().click();
    await page.getByTestId("candidate-sheet").waitFor();
    await page.screenshot({ path: `e2e/artifacts/browser/races-own-sheet-${tag}.png` });
    await page.keyboard.press("Escape");
    await card.getByTestId("ballot-candidate").nth(1).getByRole("button", { name: "Edit" }).click();
    await page.getByTestId("candidate-sheet").waitFor();
    await page.screenshot({ path: `e2e/artifacts/browser/races-ballot-sheet-${tag}.png` });
    await page.keyboard.press("Escape");

    await page.goto(`${service.url}/#/campaigns/${CHECKLIST}/dashboard`);
    await page.getByTestId("setup-checklist").getByText("Get your campaign ready").waitFor();
    await page.screenshot({ path: `e2e/artifacts/browser/setup-checklist-${tag}.png` });
  },
  { timeoutMs: 15000 },
);
