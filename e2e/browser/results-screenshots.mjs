// Screenshots of the Results section with the largest seeded campaign: the
// national view with its heatmap and county detail, a constituency, a station,
// and the Reporting tab (county map, tilegram and table, a county's
// constituencies on the map, a ward's station grid), in both themes at
// 1280x800 and 1024x700, saved under e2e/artifacts/browser/.
// Run after scripts/test-e2e-browser.sh has built what it needs:
//   unshare -n bash -c 'ip link set lo up && node e2e/browser/results-screenshots.mjs'
import { inEveryThemeAndSize } from "./harness.mjs";

const CAMPAIGN = "cmp-president-2027";
// "results" leaves out the Reporting tab.
const only = process.argv[2];

await inEveryThemeAndSize(
  async ({ page, service, tag }) => {
    // The whole page from its top, or the window with one part of it in view.
    const shot = async (name, part) => {
      const path = `e2e/artifacts/browser/${name}.png`;
      if (!part) {
        await page.evaluate(() => window.scrollTo(0, 0));
        return page.screenshot({ path, fullPage: true });
      }
      await part.scrollIntoViewIfNeeded();
      return page.screenshot({ path });
    };
    // The coverage map once drawn, or the tilegram it fell back to.
    const mapOrFallback = () =>
      page
        .locator('[data-testid="drill-map-canvas"][data-map-state="ready"], [data-testid="area-tilegram"]')
        .first()
        .waitFor({ timeout: 60_000 });
    const coverage = page.getByText(/^Coverage by /).locator("xpath=ancestor::section[1]");
    await page.goto(`${service.url}/#/campaigns/${CAMPAIGN}/drilldown`);
    await page.reload();
    await page.getByTestId("drilldown-children").waitFor();
    await page.getByTestId("kenya-heatmap").waitFor();
    await shot(`results-national-${tag}`);
    await page.getByRole("button", { name: /^Nairobi county - / }).click();
    const detail = page.getByTestId("county-detail");
    await detail.getByText(/^Polling stations \(/).waitFor();
    await detail.getByText("Loading stations…").waitFor({ state: "detached" });
    await detail.scrollIntoViewIfNeeded();
    await shot(`results-county-detail-${tag}`);
    if (await page.getByTestId("station-list").count()) {
      await page.getByTestId("station-list").getByRole("button").first().click();
      await page.getByTestId("station-popup").waitFor();
      await page.screenshot({ path: `e2e/artifacts/browser/results-station-popup-${tag}.png` });
      await page.keyboard.press("Escape");
    }

    await page
      .getByTestId("drilldown-children")
      .getByRole("button", { name: /^Drill into / })
      .first()
      .click();
    await page.getByTestId("breadcrumb-current-county").waitFor();
    await page
      .getByTestId("drilldown-children")
      .getByRole("button", { name: /^Drill into / })
      .first()
      .click();
    await page.getByTestId("breadcrumb-current-constituency").waitFor();
    await page.getByTestId("drilldown-children").waitFor();
    await shot(`results-constituency-${tag}`);
    await page
      .getByTestId("drilldown-children")
      .getByRole("button", { name: /^Drill into / })
      .first()
      .click();
    await page.getByTestId("breadcrumb-current-ward").waitFor();
    await page
      .getByTestId("drilldown-children")
      .getByRole("button", { name: /^Drill into / })
      .first()
      .click();
    await page.getByTestId("breadcrumb-current-station").waitFor();
    await page.locator('[data-testid="station-detail"], [data-testid="drilldown-empty"]').first().waitFor();
    await shot(`results-station-${tag}`);

    if (only === "results") return;
    await page.getByRole("tab", { name: "Reporting" }).click();
    await page.getByText("Coverage by county").waitFor();
    await page.getByRole("button", { name: "Map", exact: true }).click();
    await mapOrFallback();
    // With the pointer over the middle of the map, its hover popup shows.
    const canvas = page.locator('[data-testid="drill-map-canvas"][data-map-state="ready"]');
    if (await canvas.count()) {
      const box = await canvas.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.locator(".maplibregl-popup-content").waitFor();
    }
    await shot(`reporting-map-${tag}`);
    await page.mouse.move(0, 0);
    await page.getByRole("button", { name: "Tilegram", exact: true }).click();
    await shot(`reporting-counties-${tag}`);
    await page.getByRole("button", { name: "Table", exact: true }).click();
    await shot(`reporting-table-${tag}`, coverage);
    await page.getByRole("button", { name: "Tilegram", exact: true }).click();
    await page.getByTestId("tile-47").click();
    await page.getByText("Coverage by constituency").waitFor();
    await page.getByRole("button", { name: "Map", exact: true }).click();
    await mapOrFallback();
    await shot(`reporting-constituencies-map-${tag}`, coverage);
    await page.getByRole("button", { name: "Tilegram", exact: true }).click();
    await page.getByTestId("area-tilegram").locator("[data-testid^=tile-]").first().click();
    await page.getByText("Coverage by ward").waitFor();
    await page.getByTestId("area-tilegram").locator("[data-testid^=tile-]").first().click();
    await page.locator("[data-testid^=station-cell-]").first().waitFor();
    await shot(`reporting-ward-${tag}`);
  },
  { timeoutMs: 30000 },
);
