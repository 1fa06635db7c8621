// Incidents against the local service: a duty officer resolves a report on
// "Open" and it leaves with the success text; a refused update puts the row
// back; a report full of markup and scripts shows as text; a member who may
// not triage sees no menu and is refused when forcing the update.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { FakeHost, campaignApi, launchBrowser, openConsole, signIn, startService } from "./harness.mjs";

const PRESIDENT = "cmp-president-2027";
const HOSTILE = "inc-president-2027-hostile";
const NO_PERMISSION = "You do not have permission to triage incidents on this campaign.";

describe("incidents", { timeout: 240_000 }, () => {
  let service;
  let browser;
  let page;
  const host = new FakeHost();
  const dialogs = [];

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    ({ page } = await openConsole(browser, host));
    page.setDefaultTimeout(60_000);
    page.on("dialog", (dialog) => {
      dialogs.push(dialog.message());
      void dialog.dismiss();
    });
    await page.goto(`${service.url}/`);
    await signIn(page, host);
  });

  after(async () => {
    await browser?.close().catch(() => {});
    await service?.stop();
  });

  async function openIncidents(p = page) {
    await p.goto(`${service.url}/#/campaigns/${PRESIDENT}/incidents`);
    await p.getByRole("heading", { name: "Incidents", level: 1 }).waitFor();
    await p.getByTestId("incident-row").first().waitFor();
  }

  const row = (id, p = page) => p.locator(`[data-testid="incident-row"][data-incident-id="${id}"]`);

  test("resolving on Open removes the row with the success text; a refusal restores it", async () => {
    await openIncidents();
    const openTab = page.getByRole("tab", { name: /^Open/ });
    assert.equal(await openTab.getAttribute("aria-selected"), "true");
    const openBefore = Number((await openTab.innerText()).replace(/\D/g, ""));

    const ordinary = page.locator(`[data-testid="incident-row"]:not([data-incident-id="${HOSTILE}"])`);
    const target = ordinary.first();
    const id = await target.getAttribute("data-incident-id");
    const title = await target.getByRole("heading", { level: 3 }).innerText();
    await target.getByRole("button", { name: `Actions for ${title}` }).click();
    await page.getByRole("menuitem", { name: "Resolve" }).click();
    await page.getByRole("status").filter({ hasText: `Marked “${title}” as resolved.` }).waitFor();
    await row(id).waitFor({ state: "detached" });
    await page.getByRole("tab", { name: new RegExp(`^Open\\s*${openBefore - 1}$`) }).waitFor();

    // The next one is refused by the server: it shows dismissed at once, then comes back open.
    const second = ordinary.first();
    const secondId = await second.getAttribute("data-incident-id");
    const secondTitle = await second.getByRole("heading", { level: 3 }).innerText();
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await page.route(`**/incidents/${secondId}`, async (route) => {
      await held;
      await route.fulfill({
        status: 403,
        contentType: "application/json",
        body: JSON.stringify({ error: "Forbidden", code: "missing_capability" }),
      });
    });
    await second.getByRole("button", { name: `Actions for ${secondTitle}` }).click();
    await page.getByRole("menuitem", { name: "Dismiss" }).click();
    await row(secondId).getByText("Dismissed", { exact: true }).waitFor();
    release();
    await page.getByRole("alert").filter({ hasText: NO_PERMISSION }).waitFor();
    await row(secondId).getByText("Open", { exact: true }).waitFor();
    assert.equal(await row(secondId).getByText("Dismissed", { exact: true }).count(), 0);
    await page.unroute(`**/incidents/${secondId}`);
  });

  test("a hostile report shows its text whole and runs nothing", async () => {
    await openIncidents();
    const hostile = row(HOSTILE);
    await hostile.waitFor();
    const title = await hostile.getByRole("heading", { level: 3 }).innerText();
    assert.ok(title.includes("<img src=x onerror=alert(1)><script>alert('title')</script>"), title);
    // The whole description as the service sent it, none of it cut.
    const sent = await campaignApi(service, host, "GET", `${PRESIDENT}/incidents?status=open&limit=200`);
    const expected = sent.body.incidents.find((incident) => incident.id === HOSTILE).description;
    const description = await hostile.locator("p").first().textContent();
    assert.ok(expected.length > 9_900 && expected.endsWith("END-OF-REPORT"));
    assert.equal(description, expected);
    assert.ok((await hostile.innerText()).includes("<a href='javascript:alert(1)'>Agent</a>"));
    assert.ok((await hostile.innerText()).includes("<iframe src=\"javascript:alert(3)\">"));
    // No markup of the report became an element, and its photo address is not shown.
    assert.equal(await hostile.locator("h3 > *, p > *").count(), 0);
    assert.equal(await hostile.locator("script, iframe, b, img, dl a").count(), 0);
    assert.equal(await hostile.getByText("View photo").count(), 0);
    const telephone = await hostile.locator('a[href^="tel:"]').getAttribute("href");
    assert.equal(telephone, "tel:+254700000000\"><script>alert(2)</script>");
    assert.notEqual(await page.title(), "owned");
    assert.deepEqual(dialogs, []);
  });

  test("a member who may not triage sees no menu and a forced update is refused", async () => {
    const viewerHost = new FakeHost();
    const { page: viewer } = await openConsole(browser, viewerHost);
    viewer.setDefaultTimeout(60_000);
    await viewer.goto(`${service.url}/`);
    await signIn(viewer, viewerHost, { button: "Approve as viewer@tallyvane.test" });
    await openIncidents(viewer);
    assert.equal(await viewer.getByRole("button", { name: /^Actions for / }).count(), 0);

    const id = await viewer.getByTestId("incident-row").first().getAttribute("data-incident-id");
    const forced = await campaignApi(service, viewerHost, "PATCH", `${PRESIDENT}/incidents/${id}`, {
      status: "resolved",
    });
    assert.equal(forced.status, 403);
    assert.equal(forced.body.code, "missing_capability");
    await viewer.close();
  });
});
