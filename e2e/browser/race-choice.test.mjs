// A race chosen in the county ticket (governor, senator and woman rep on one
// ballot) goes with every read of the dashboard, the drilldown, the Reporting
// tab, the stations register and the export report; another campaign starts
// without it.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { FakeHost, launchBrowser, openConsole, screenshot, signIn, startService } from "./harness.mjs";

const TICKET = "cmp-county-ticket-kisumu-2027";
const SENATOR = "race-county-ticket-kisumu-2027-senator";
const NAIROBI = "cmp-governor-nairobi-2027";

describe("race choice in a campaign with three races", { timeout: 240_000 }, () => {
  let service;
  let browser;
  let page;
  const requests = [];

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    const host = new FakeHost();
    ({ page } = await openConsole(browser, host));
    page.setDefaultTimeout(30_000);
    page.on("request", (request) => requests.push(request.url()));
    await page.goto(`${service.url}/`);
    await signIn(page, host);
  });

  after(async () => {
    await browser?.close().catch(() => {});
    await service?.stop();
  });

  // The API reads sent since `from` whose path contains `part`.
  const readsSince = (from, part) =>
    requests.slice(from).filter((url) => url.includes("/api/") && url.includes(part));
  const chooseSenator = async () => {
    const select = page.getByRole("combobox", { name: "Race" });
    await select.waitFor();
    assert.deepEqual(await select.locator("option").allInnerTexts(), ["Governor", "Senator", "Woman Rep"]);
    const from = requests.length;
    await select.selectOption({ label: "Senator" });
    return from;
  };
  const waitForRead = async (from, part) => {
    for (let tries = 0; tries < 100 && readsSince(from, part).length === 0; ++tries) {
      await page.waitForTimeout(100);
    }
    const reads = readsSince(from, part);
    assert.ok(reads.length > 0, `no read of ${part} after choosing the race`);
    return reads;
  };

  test("the dashboard and its export report read the chosen race's figures", async () => {
    await page.goto(`${service.url}/#/campaigns/${TICKET}/dashboard`);
    const from = await chooseSenator();
    const reads = await waitForRead(from, "/dashboard");
    assert.ok(reads.every((url) => new URL(url).searchParams.get("race") === SENATOR), reads.join("\n"));
    // The senator's ballot, not the governor's (whose rivals include Nekesa Mfano).
    await page.getByText("Tumaini Mfano").first().waitFor();
    await page.getByText("Atieno Mfano").first().waitFor();
    await screenshot(page, "race-choice-dashboard");
    // Only the campaign's published poll (not a race figure) may still name a governor rival.
    const stale = await page.evaluate(() =>
      [...document.querySelectorAll("main *")].filter(
        (node) =>
          node.childElementCount === 0 &&
          node.textContent.includes("Nekesa Mfano") &&
          !node.closest("section")?.querySelector("h2")?.textContent.includes("Latest published poll"),
      ).length,
    );
    assert.equal(stale, 0);

    const beforeExport = requests.length;
    await page.getByRole("button", { name: "Export", exact: true }).first().click();
    await page.getByTestId("export-panel").waitFor();
    const report = await waitForRead(beforeExport, "/export/report");
    assert.equal(new URL(report.at(-1)).searchParams.get("race"), SENATOR);
    await page.keyboard.press("Escape");
  });

  test("the drilldown and the Reporting tab read the chosen race", async () => {
    await page.goto(`${service.url}/#/campaigns/${TICKET}/drilldown`);
    await page.reload();
    let from = await chooseSenator();
    let reads = await waitForRead(from, `/campaigns/${TICKET}/`);
    assert.ok(
      reads.some((url) => new URL(url).searchParams.get("race") === SENATOR),
      reads.join("\n"),
    );
    await page.getByTestId("drilldown-children").waitFor();
    await screenshot(page, "race-choice-drilldown");

    await page.getByRole("tab", { name: "Reporting" }).click();
    from = await chooseSenator();
    reads = await waitForRead(from, `/campaigns/${TICKET}/`);
    assert.ok(
      reads.some((url) => new URL(url).searchParams.get("race") === SENATOR),
      reads.join("\n"),
    );
  });

  test("the stations register reads the chosen race, and another campaign starts without it", async () => {
    await page.goto(`${service.url}/#/campaigns/${TICKET}/stations`);
    const from = await chooseSenator();
    const reads = await waitForRead(from, "/stations");
    assert.ok(
      reads.some((url) => new URL(url).searchParams.get("race") === SENATOR),
      reads.join("\n"),
    );
    await screenshot(page, "race-choice-stations");

    const switched = requests.length;
    await page.goto(`${service.url}/#/campaigns/${NAIROBI}/dashboard`);
    await page.getByRole("heading", { level: 1 }).first().waitFor();
    await waitForRead(switched, `/campaigns/${NAIROBI}/`);
    const sent = readsSince(switched, "/api/");
    assert.ok(
      sent.every((url) => !(new URL(url).searchParams.get("race") ?? "").includes("kisumu")),
      sent.join("\n"),
    );
  });
});
