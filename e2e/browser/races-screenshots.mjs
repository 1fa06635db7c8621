// Screenshots of the races screen, its two sheets and the setup card in both
// themes at 1280x800 and 1024x700, saved under e2e/artifacts/browser/.
// Run after scripts/test-e2e-browser.sh has built what it needs:
//   unshare -n bash -c 'ip link set lo up && node e2e/browser/races-screenshots.mjs'
import { FakeHost, launchBrowser, openConsole, screenshot, signIn, startService } from "./harness.mjs";

const SIZES = [
  { width: 1280, height: 800 },
  { width: 1024, height: 700 },
];
const RACES = "cmp-president-2027";
const CHECKLIST = "cmp-mca-kondele";

const service = await startService();
const browser = await launchBrowser();
try {
  const host = new FakeHost();
  const { page } = await openConsole(browser, host);
  page.setDefaultTimeout(15_000);
  await page.goto(`${service.url}/`);
  await signIn(page, host);
  for (const colorScheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme });
    await page.evaluate((theme) => localStorage.setItem("tv-theme", theme), colorScheme);
    for (const size of SIZES) {
      await page.setViewportSize(size);
      const tag = `${colorScheme}-${size.width}x${size.height}`;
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
    }
  }
  await screenshot(page, "races-screenshots-done");
} finally {
  await browser.close().catch(() => {});
  await service.stop();
}
