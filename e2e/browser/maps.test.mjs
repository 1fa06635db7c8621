// Maps against the local service, with nothing beyond this machine: the
// location map of the submit screen shows a captured point over the local
// base map with the name of the place near it, in both themes; the renderer's
// worker comes from the console itself and the styles and place names from
// the local service.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { artifactPath } from "../shared.mjs";
import { FakeHost, launchBrowser, openConsole, signIn, startService } from "./harness.mjs";

const PRESIDENT = "cmp-president-2027";

describe("maps", () => {
  let service;
  let browser;
  let page;
  let context;
  let requests;
  let host;

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    host = new FakeHost();
    ({ page, context, requests } = await openConsole(browser, host));
    page.setDefaultTimeout(30_000);
    await page.goto(`${service.url}/`);
    await signIn(page, host);
  });

  after(async () => {
    await browser?.close();
    await service?.stop();
  });

  /** A seeded polling station of the presidential campaign, from the service. */
  async function someStation() {
    const answer = await fetch(
      `${service.url}/api/tallyvane/campaigns/${PRESIDENT}/map/stations?county_id=47&limit=1`,
      { headers: { Authorization: `Bearer ${host.stored.access_token}` } },
    );
    assert.equal(answer.status, 200);
    const [station] = (await answer.json()).stations;
    assert.ok(station, "the seeded county has stations");
    return station;
  }

  test("the location map shows a captured point with the place near it, in both themes", async () => {
    const station = await someStation();
    // Where the agent stands: a few metres from the station's venue.
    const position = { latitude: station.lat + 0.0003, longitude: station.lng - 0.0002 };
    await context.grantPermissions(["geolocation"], { origin: service.url });
    await context.setGeolocation(position);

    await page.goto(`${service.url}/#/campaigns/${PRESIDENT}/submit`);
    await page.getByText("Location (optional)").click();
    await page.getByTestId("submit-gps").click();

    const slot = page.getByTestId("submit-location-map-slot");
    const map = slot.getByTestId("location-map");
    await map.locator("canvas.maplibregl-canvas").waitFor();
    const near = slot.getByTestId("location-map-place");
    await near.waitFor();
    assert.equal(
      await near.textContent(),
      `Near ${station.reg_centre_name}, ${station.county_name} County`,
    );
    // The marker is on the map and its popup names the capture and the place.
    const marker = map.locator(".maplibregl-marker");
    assert.equal(await marker.count(), 1);
    await marker.click();
    await page
      .locator(".maplibregl-popup")
      .filter({ hasText: `Captured location · ${station.reg_centre_name}` })
      .waitFor();
    // The map has finished loading the local base map before the picture.
    await map.locator('[data-map-state="ready"]').waitFor();
    await page.waitForTimeout(300);
    await slot.screenshot({ path: artifactPath("browser", "maps-location-light") });

    const paths = requests.map((r) => r.path);
    assert.ok(paths.includes("/maplibre/maplibre-gl-worker.mjs"), "the worker comes from the console");
    assert.ok(paths.includes("/maps/styles/positron"), "the light style comes from the local service");
    // The base map's GeoJSON is fetched by the renderer's worker; a failed
    // fetch would have hidden the map, so the map still being shown says it loaded.
    assert.ok(await map.isVisible());
    const lookups = requests.filter((r) => r.path === "/geocode/reverse");
    assert.equal(lookups.length, 1, "one place lookup for the point");
    const query = new URL(lookups[0].request.url()).searchParams;
    assert.equal(query.get("format"), "jsonv2");
    assert.equal(query.get("lat"), position.latitude.toFixed(4));
    assert.equal(lookups[0].request.headers().authorization, undefined, "no bearer token leaves for the geocoder");

    // The dark theme redraws the map with the dark style; the place comes
    // from the device cache, not from a second lookup.
    await page.evaluate(() => localStorage.setItem("tv-theme", "dark"));
    const darkStyle = page.waitForResponse((r) => new URL(r.url()).pathname === "/maps/styles/dark");
    await page.reload();
    await page.getByText("Location (optional)").click();
    await page.getByTestId("submit-gps").click();
    await darkStyle;
    assert.ok(await page.evaluate(() => document.documentElement.classList.contains("dark")));
    await map.locator('[data-map-state="ready"]').waitFor();
    await near.waitFor();
    await page.waitForTimeout(300);
    await slot.screenshot({ path: artifactPath("browser", "maps-location-dark") });
    assert.equal(requests.filter((r) => r.path === "/geocode/reverse").length, 1);
    const stored = await page.evaluate(
      (key) => localStorage.getItem(key),
      `tallyvane:geocode:${position.latitude.toFixed(4)},${position.longitude.toFixed(4)}`,
    );
    assert.equal(stored, `${station.reg_centre_name}, ${station.county_name} County`);
  });
});
