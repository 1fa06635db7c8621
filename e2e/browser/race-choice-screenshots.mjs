// Screenshots of the county ticket with its senator race chosen (dashboard,
// export sheet, drilldown, Reporting tab, stations) in both themes at
// 1280x800 and 1024x700, saved under e2e/artifacts/browser/.
// Run after scripts/test-e2e-browser.sh has built what it needs:
//   unshare -n bash -c 'ip link set lo up && node e2e/browser/race-choice-screenshots.mjs'
import { inEveryThemeAndSize } from "./harness.mjs";

const TICKET = "cmp-county-ticket-kisumu-2027";

await inEveryThemeAndSize(
  async ({ page, service, tag }) => {
    const shoot = (name) => page.screenshot({ path: `e2e/artifacts/browser/race-choice-${name}-${tag}.png` });
    const senator = async () => {
      const select = page.getByRole("combobox", { name: "Race" });
      await select.waitFor();
      await select.selectOption({ label: "Senator" });
    };
    await page.goto(`${service.url}/#/campaigns/${TICKET}/dashboard`);
    await page.reload();
    await senator();
    await page.getByText("Tumaini Mfano").first().waitFor();
    await page.waitForTimeout(500);
    await shoot("dashboard");
    await page.getByRole("button", { name: "Export", exact: true }).first().click();
    await page.getByTestId("export-panel").waitFor();
    await page.waitForTimeout(500);
    await shoot("export");
    await page.keyboard.press("Escape");

    await page.goto(`${service.url}/#/campaigns/${TICKET}/drilldown`);
    await senator();
    await page.getByTestId("drilldown-children").waitFor();
    await page.waitForTimeout(500);
    await shoot("drilldown");
    await page.getByRole("tab", { name: "Reporting" }).click();
    await senator();
    await page.waitForTimeout(800);
    await shoot("reporting");

    await page.goto(`${service.url}/#/campaigns/${TICKET}/stations`);
    await senator();
    await page.waitForTimeout(800);
    await shoot("stations");
  },
  { timeoutMs: 20000 },
);
