// Races and the setup checklist against the local service: a race's own
// candidate edited in its sheet stays changed after a reload, on the race and
// on its ballot; a checklist step skipped and restored stays so after a reload.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { FakeHost, launchBrowser, openConsole, screenshot, signIn, startService } from "./harness.mjs";

const GOVERNOR = "cmp-governor-nairobi-2027";
const KONDELE = "cmp-mca-kondele";

describe("races and setup checklist", { timeout: 180_000 }, () => {
  let service;
  let browser;
  let page;
  const host = new FakeHost();

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    ({ page } = await openConsole(browser, host));
    page.setDefaultTimeout(15_000);
    await page.goto(`${service.url}/`);
    await signIn(page, host);
  });

  after(async () => {
    await browser?.close().catch(() => {});
    await service?.stop();
  });

  async function openRaces(campaignId) {
    await page.goto(`${service.url}/#/campaigns/${campaignId}/races`);
    const card = page.getByTestId("race-card");
    await card.getByTestId("ballot-candidate").first().waitFor();
    return card;
  }

  test("an own candidate edited in the sheet shows on the races list after a reload", async () => {
    let card = await openRaces(GOVERNOR);
    await card.getByRole("button", { name: "Edit", exact: true }).first().click();
    const sheet = page.getByTestId("candidate-sheet");
    await sheet.getByRole("heading", { name: "Your candidate" }).waitFor();
    const fullName = sheet.getByRole("textbox", { name: "Full name" });
    assert.equal(await fullName.inputValue(), "Zawadi Mfano");
    await fullName.fill("  Zawadi Achieng Mfano ");
    await sheet.getByRole("textbox", { name: "Party" }).fill("Civic Path");
    await screenshot(page, "races-own-candidate-sheet");
    await sheet.getByRole("button", { name: "Save" }).click();
    await sheet.waitFor({ state: "detached" });

    await page.reload();
    card = await openRaces(GOVERNOR);
    await card.getByTestId("race-own-candidate").filter({ hasText: "Zawadi Achieng Mfano · Civic Path" }).waitFor();
    // The ballot's entry for the campaign's own candidate changed with it.
    assert.match(await card.getByTestId("ballot-candidate").first().innerText(), /Zawadi Achieng Mfano\s*· Civic Path/);
  });

  test("a ballot candidate is added, coloured and removed", async () => {
    const card = await openRaces(KONDELE);
    const before = await card.getByTestId("ballot-candidate").count();
    await card.getByRole("textbox", { name: "New candidate name" }).fill("Nekesa Mfano");
    await card.getByRole("textbox", { name: "New candidate party" }).press("Enter");
    const added = card.getByTestId("ballot-candidate").filter({ hasText: "Nekesa Mfano" });
    await added.waitFor();
    assert.equal(await card.getByTestId("ballot-candidate").count(), before + 1);

    await added.getByRole("button", { name: "Edit" }).click();
    const sheet = page.getByTestId("candidate-sheet");
    await sheet.getByRole("radio", { name: "Violet" }).click();
    await screenshot(page, "races-ballot-candidate-sheet");
    await sheet.getByRole("button", { name: "Save" }).click();
    await sheet.waitFor({ state: "detached" });
    const dot = added.locator("span[aria-hidden]").first();
    assert.notEqual(await dot.evaluate((el) => getComputedStyle(el).backgroundColor), "rgba(0, 0, 0, 0)");

    await added.getByRole("button", { name: "Edit" }).click();
    await sheet.getByRole("button", { name: "Remove from ballot" }).click();
    await sheet.waitFor({ state: "detached" });
    await added.waitFor({ state: "detached" });
    assert.equal(await card.getByTestId("ballot-candidate").count(), before);
  });

  test("a checklist step is skipped, stays skipped after a reload, and is restored", async () => {
    await page.goto(`${service.url}/#/campaigns/${KONDELE}/dashboard`);
    const checklist = page.getByTestId("setup-checklist");
    await checklist.getByRole("heading", { name: "Get your campaign ready" }).waitFor();
    // Kondele has no office staff yet: inviting them is the next step.
    await checklist.getByText("Next: invite your office staff.", { exact: false }).waitFor();
    await screenshot(page, "setup-checklist");

    const step = checklist.getByTestId("setup-step-office_staff");
    assert.equal(await step.getAttribute("data-state"), "next");
    const saved = page.waitForResponse((r) => r.url().endsWith("/setup-checklist/skips") && r.request().method() === "PUT");
    await step.getByRole("button", { name: "Skip" }).click();
    assert.equal((await saved).status(), 200);
    await step.getByText("Not needed").waitFor();

    await page.reload();
    await checklist.getByTestId("setup-step-office_staff").getByText("Not needed").waitFor();
    assert.equal(await checklist.getByTestId("setup-step-office_staff").getAttribute("data-state"), "skipped");

    await checklist.getByTestId("setup-step-office_staff").getByRole("button", { name: "Undo" }).click();
    await checklist.getByTestId("setup-step-office_staff").getByRole("link", { name: "Invite staff" }).waitFor();
    await page.reload();
    await checklist.getByTestId("setup-step-office_staff").getByRole("link", { name: "Invite staff" }).waitFor();
    assert.equal(await checklist.getByTestId("setup-step-office_staff").getAttribute("data-state"), "next");
  });
});
