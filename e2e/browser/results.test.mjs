// The Results section against the local service: the drilldown from the
// nation to one polling station and back with Escape, the heatmap's county
// detail, zoom and pan, and the Reporting tab's descent and ward station grid.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { FakeHost, launchBrowser, openConsole, screenshot, signIn, startService } from "./harness.mjs";

const PRESIDENT = "cmp-president-2027";
const NAIROBI_GOVERNOR = "cmp-governor-nairobi-2027";
const LEVELS = ["county", "constituency", "ward", "station"];

describe("results section", { timeout: 300_000 }, () => {
  let service;
  let browser;
  let page;

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    const host = new FakeHost();
    ({ page } = await openConsole(browser, host));
    page.setDefaultTimeout(30_000);
    await page.goto(`${service.url}/`);
    await signIn(page, host);
  });

  after(async () => {
    await browser?.close().catch(() => {});
    await service?.stop();
  });

  const open = async (campaignId, tail = "") => {
    await page.goto(`${service.url}/#/campaigns/${campaignId}/drilldown${tail}`);
    await page.reload();
  };
  const current = () => page.getByTestId("drilldown-breadcrumb").locator("[aria-current=page]");

  test("walks from the nation to a polling station and back with Escape", async () => {
    await open(PRESIDENT);
    await page.getByTestId("drilldown-children").waitFor();
    assert.match(await page.getByTestId("breadcrumb-current-national").innerText(), /Kenya$/);

    // The heatmap's county detail lists the county's stations.
    await page.getByRole("button", { name: /^Nairobi county - / }).click();
    const detail = page.getByTestId("county-detail");
    await detail.getByTestId("station-list").waitFor();
    assert.ok((await detail.getByTestId("station-list").getByRole("button").count()) > 0);
    await detail.getByRole("button", { name: "Close county detail" }).click();

    const names = [];
    for (const level of LEVELS) {
      const row = page.getByTestId("drilldown-children").getByRole("button", { name: /^Drill into / }).first();
      names.push((await row.innerText()).trim());
      await row.click();
      await page.getByTestId(`breadcrumb-current-${level}`).waitFor();
    }
    await page.getByTestId("station-detail").waitFor();
    assert.equal(await page.getByRole("heading", { level: 1 }).innerText(), names[3]);
    assert.match(await page.getByTestId("breadcrumb-link-ward").innerText(), new RegExp(names[2]));
    await screenshot(page, "results-station");
    assert.match(page.url(), /\/drilldown\/county\/\d+\/constituency\/\d+\/ward\/\d+\/station\/\d+$/);

    for (const level of ["ward", "constituency", "county", "national"]) {
      await page.keyboard.press("Escape");
      await page.getByTestId(`breadcrumb-current-${level}`).waitFor();
    }
    assert.match(page.url(), /\/drilldown$/);
    assert.match(await current().innerText(), /Kenya/);
    // Nothing above the nation.
    await page.keyboard.press("Escape");
    assert.match(page.url(), /\/drilldown$/);
  });

  test("the heatmap zooms and pans within the picture, and its county detail opens a constituency", async () => {
    await open(PRESIDENT);
    const heatmap = page.getByTestId("kenya-heatmap");
    const picture = page.getByRole("group", { name: "Kenya results heatmap by county" });
    await picture.waitFor();
    await picture.scrollIntoViewIfNeeded();
    const viewBox = async () => (await picture.getAttribute("viewBox")).split(" ").map(Number);
    const [, , fullWidth, fullHeight] = await viewBox();
    const zoomIs = (z) => heatmap.getByText(`Zoom ${z}×`).waitFor();
    const box = await picture.boundingBox();
    const middle = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    const drag = async (from, dx, dy) => {
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(from.x + dx, from.y + dy, { steps: 8 });
      await page.mouse.up();
    };

    // At zoom 1 there is nothing to pan.
    assert.equal(await page.getByRole("button", { name: "Zoom out" }).isDisabled(), true);
    await drag(middle, 120, 80);
    assert.deepEqual(await viewBox(), [0, 0, fullWidth, fullHeight]);

    // The buttons zoom on the middle of the view.
    await page.getByRole("button", { name: "Zoom in" }).click();
    await zoomIs("1.5");
    let [x, y, width, height] = await viewBox();
    assert.ok(Math.abs(width - fullWidth / 1.5) < 0.02 && Math.abs(height - fullHeight / 1.5) < 0.02);
    assert.ok(Math.abs(x + width / 2 - fullWidth / 2) < 0.02, `centred: ${x}`);

    // The wheel zooms one step a notch and keeps the page where it is.
    const scrolled = await page.evaluate(() => window.scrollY);
    await page.mouse.move(middle.x, middle.y);
    await page.mouse.wheel(0, -120);
    await zoomIs("2");
    await page.mouse.wheel(0, 120);
    await zoomIs("1.5");
    assert.equal(await page.evaluate(() => window.scrollY), scrolled);

    // Dragging moves the view against the pointer, never past the picture's edges,
    // and a drag that ends over a county does not select it.
    [x, y] = await viewBox();
    await drag(middle, -60, -40);
    const [movedX, movedY] = await viewBox();
    assert.ok(movedX > x && movedY > y, `dragged from ${x},${y} to ${movedX},${movedY}`);
    assert.equal(await page.getByTestId("county-detail").count(), 0);
    await drag({ x: box.x + 10, y: box.y + 10 }, box.width * 2, box.height * 2);
    assert.deepEqual((await viewBox()).slice(0, 2), [0, 0]);
    await drag({ x: box.x + box.width - 10, y: box.y + box.height - 10 }, -box.width * 2, -box.height * 2);
    [x, y, width, height] = await viewBox();
    assert.ok(Math.abs(x - (fullWidth - width)) < 0.02 && Math.abs(y - (fullHeight - height)) < 0.02, `${x},${y}`);

    for (const z of ["2", "3", "4"]) {
      await page.getByRole("button", { name: "Zoom in" }).click();
      await zoomIs(z);
    }
    assert.equal(await page.getByRole("button", { name: "Zoom in" }).isDisabled(), true);
    await page.getByRole("button", { name: "Reset view" }).click();
    await zoomIs("1");
    assert.deepEqual(await viewBox(), [0, 0, fullWidth, fullHeight]);

    // A constituency chip of the county detail opens that constituency.
    await page.getByRole("button", { name: /^Nairobi county - / }).click();
    const chip = page.getByTestId("county-detail").getByRole("button", { name: /^Drill into .* constituency/ }).first();
    await chip.waitFor();
    const chipName = (await chip.getAttribute("aria-label")).match(/^Drill into (.*) constituency/)[1];
    await chip.click();
    await page.getByTestId("breadcrumb-current-constituency").waitFor();
    assert.match(page.url(), /\/drilldown\/county\/47\/constituency\/\d+$/);
    await page.getByTestId("breadcrumb-current-constituency").getByText(chipName).waitFor();
    await page.getByTestId("breadcrumb-link-county").getByText("Nairobi").waitFor();
  });

  test("the Reporting tab of a one-county race opens on its constituencies", async () => {
    await open(NAIROBI_GOVERNOR);
    await page.getByRole("tab", { name: "Reporting" }).click();
    await page.getByText("Coverage by constituency").waitFor();
    await page.getByRole("button", { name: "Back to counties" }).waitFor();
    await page.getByRole("button", { name: "Tilegram" }).click();
    assert.ok((await page.getByTestId("area-tilegram").locator("[data-testid^=tile-]").count()) > 1);
    await screenshot(page, "reporting-one-county");
    // After going back by hand it stays on the counties.
    await page.getByRole("button", { name: "Back to counties" }).click();
    await page.getByText("Coverage by county").waitFor();
    assert.equal(await page.getByRole("button", { name: "Back to counties" }).count(), 0);
  });

  test("a ward with more stations than asked for shows the truncation notice", async () => {
    // Ask the real service for fewer stations than the ward holds.
    await page.route("**/map/stations?*", (route) => {
      const url = new URL(route.request().url());
      if (url.searchParams.has("ward_id")) url.searchParams.set("limit", "2");
      return route.continue({ url: url.toString() });
    });
    try {
      await open(NAIROBI_GOVERNOR);
      await page.getByRole("tab", { name: "Reporting" }).click();
      await page.getByText("Coverage by constituency").waitFor();
      await page.getByRole("button", { name: "Table", exact: true }).click();
      // The busiest constituency, then its busiest ward.
      const busiest = async () => {
        const rows = page.locator("table tbody tr");
        let best = { total: -1, name: "" };
        for (const text of await rows.allInnerTexts()) {
          const match = text.match(/^(.*?)\s*\t.*?\/\s*([\d,]+)/s);
          if (!match) continue;
          const total = Number(match[2].replace(/,/g, ""));
          if (total > best.total) best = { total, name: match[1].trim() };
        }
        return best;
      };
      const constituency = await busiest();
      await page.getByRole("button", { name: constituency.name, exact: true }).click();
      await page.getByText("Coverage by ward").waitFor();
      const ward = await busiest();
      assert.ok(ward.total > 2, `the busiest ward holds ${ward.total} stations`);
      await page.getByRole("button", { name: ward.name, exact: true }).click();
      await page.getByText("Showing the first 2 stations only - this ward has more.").waitFor();
      assert.equal(await page.locator("[data-testid^=station-cell-]").count(), 2);
      await screenshot(page, "reporting-ward-truncated");
    } finally {
      await page.unroute("**/map/stations?*");
    }
  });

  test("the coverage map draws the county boundaries and falls back to the tilegram when its style cannot load", async () => {
    const showMap = async () => {
      await open(PRESIDENT);
      await page.getByRole("tab", { name: "Reporting" }).click();
      await page.getByText("Coverage by county").waitFor();
      await page.getByRole("button", { name: "Map", exact: true }).click();
    };
    for (const colorScheme of ["light", "dark"]) {
      await page.emulateMedia({ colorScheme });
      await page.evaluate((theme) => localStorage.setItem("tv-theme", theme), colorScheme);
      await showMap();
      await page.locator('[data-testid="drill-map-canvas"][data-map-state="ready"]').waitFor({ timeout: 60_000 });
      // The map carries the key to its colours.
      assert.equal(await page.getByTestId("drill-map").getByText("of stations reported").count(), 1);
      await screenshot(page, `reporting-map-${colorScheme}`);
    }
    await page.route("**/maps/styles/**", (route) => route.abort());
    try {
      await showMap();
      await page.getByTestId("area-tilegram").waitFor();
      assert.equal(await page.getByTestId("drill-map-canvas").count(), 0);
      // One key: the tilegram's; and a word on why there is no map.
      assert.equal(await page.getByText("of stations reported").count(), 1);
      await page.getByText("The map could not be drawn, so the tilegram stands in for it.").waitFor();
      await screenshot(page, "reporting-map-fallback");
    } finally {
      await page.unroute("**/maps/styles/**");
      await page.emulateMedia({ colorScheme: "light" });
      await page.evaluate(() => localStorage.setItem("tv-theme", "light"));
    }
  });
});
