// Field capture against the local service: a result form submitted online
// goes straight to the service; one saved offline with a large photo uploads
// in chunks and syncs once the browser is back online; a reload in the
// middle of a sync loses nothing; a form the service refuses is shown as
// refused and, once queued, as needing attention until removed; and a form
// captured offline on a submit screen opened with no network goes out while
// another screen is shown. One signed-in page serves every scenario.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { until } from "../shared.mjs";
import {
  FakeHost,
  campaignApi,
  describePage,
  launchBrowser,
  openConsole,
  screenshot,
  signIn,
  startService,
} from "./harness.mjs";
import { fillForm, newestQueued, noiseJpeg, photoSettled, queuedIds, saveForm } from "./submitForm.mjs";
import { cachedKeys, followTestConnectivity, readOutbox, setPageOnline, syncEntries } from "./outbox.mjs";

const CAMPAIGN = "cmp-president-2027";
const SUBMIT = `#/campaigns/${CAMPAIGN}/submit`;

let service;
let browser;
let page;
let context;
let host;
const chunkRequests = [];

/** The service's answer for the campaign, with the signed-in session. */
function api(method, path, body) {
  return campaignApi(service, host, method, `${CAMPAIGN}${path}`, body);
}

async function submissionsTotal() {
  const { status, body } = await api("GET", "/dashboard");
  assert.equal(status, 200);
  return body.submissions.total;
}

/** Cuts the context off the network, or reconnects it, and tells the page so. */
async function setNetwork(online) {
  await context.setOffline(!online);
  await setPageOnline(page, online);
}

/**
 * A scenario of this file. One that fails says what the page showed and went
 * through, and leaves the page online on a fresh form, so that the next one
 * starts from a known state instead of failing after it.
 */
function scenario(name, body) {
  test(name, async () => {
    try {
      await body();
    } catch (error) {
      await describePage(page, name);
      await setNetwork(true).catch(() => {});
      await page.goto(`${service.url}/${SUBMIT}`).catch(() => {});
      await page.reload().catch(() => {});
      throw error;
    }
  });
}

/** Opens a new form from the answer screen the last scenario left, or from a fresh load. */
async function newForm(button) {
  const another = page.getByTestId(button);
  if ((await another.count()) > 0) await another.click();
  else await page.goto(`${service.url}/${SUBMIT}`);
}

describe("field capture", () => {
  let startTotal;

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    host = new FakeHost();
    ({ page, context } = await openConsole(browser, host));
    page.setDefaultTimeout(30_000);
    await followTestConnectivity(page);
    page.on("request", (request) => {
      if (/\/uploads\/resumable\/[^/]+\/chunks\/\d+$/.test(new URL(request.url()).pathname)) {
        chunkRequests.push(request.url());
      }
    });
    await page.goto(`${service.url}/`);
    await signIn(page, host);
    startTotal = await submissionsTotal();
  });

  after(async () => {
    await browser?.close().catch(() => {});
    await service?.stop();
  });

  scenario("a form submitted online goes straight to the service", async () => {
    await page.goto(`${service.url}/${SUBMIT}`);
    await fillForm(page, { photo: { name: "form.jpg", mimeType: "image/jpeg", buffer: await noiseJpeg(page, 300, 0.8) } });
    await photoSettled(page, "done");
    const direct = page.waitForResponse(
      (r) => r.request().method() === "POST" && new URL(r.url()).pathname.endsWith("/submissions"),
    );
    await saveForm(page);
    assert.equal((await direct).status(), 201);
    await page.getByTestId("submit-success").getByText("Server receipt for station #").waitFor();
    assert.equal(await submissionsTotal(), startTotal + 1);
  });

  scenario("a form saved offline with a large photo uploads in chunks and syncs on reconnecting", async () => {
    await newForm("submit-another");
    await setNetwork(false);
    const photo = await noiseJpeg(page, 2600, 0.95);
    assert.ok(photo.length > 1_572_864, `the photo is large (${photo.length} bytes)`);
    await fillForm(page, { photo: { name: "large.jpg", mimeType: "image/jpeg", buffer: photo } });
    await photoSettled(page, "offline");
    const before = await queuedIds(page);
    await saveForm(page, "Save offline - sync later");
    await page.getByTestId("submit-queued").waitFor();
    const { id, item } = await newestQueued(page, before);
    assert.equal(await item.getAttribute("data-status"), "pending");
    assert.equal(
      await page.getByTestId("sync-status-banner").getAttribute("data-state"),
      "offline",
    );

    const chunksBefore = chunkRequests.length;
    await setNetwork(true);
    await until("the queued form synced", async () =>
      (await page.getByTestId(`offline-queue-item-${id}`).getAttribute("data-status")) === "synced",
      { limitMs: 60_000 },
    );
    assert.ok(chunkRequests.length - chunksBefore >= 2, "the photo went in several chunks");
    assert.equal(await submissionsTotal(), startTotal + 2);
    await screenshot(page, "field-capture-offline-synced");
  });

  scenario("a reload in the middle of a sync loses nothing", async () => {
    await newForm("submit-another-queued");
    await setNetwork(false);
    await fillForm(page, {
      votes: "377",
      photo: { name: "reload.jpg", mimeType: "image/jpeg", buffer: await noiseJpeg(page, 2600, 0.95) },
    });
    await photoSettled(page, "offline");
    const before = await queuedIds(page);
    await saveForm(page, "Save offline - sync later");
    const { id } = await newestQueued(page, before);

    // Back online, then reload as soon as the first chunk of its photo is on its way.
    const chunksBefore = chunkRequests.length;
    await setNetwork(true);
    await until("a chunk of the photo in flight", () => chunkRequests.length > chunksBefore);
    await page.reload();
    await page.goto(`${service.url}/${SUBMIT}`);
    await until(
      "the interrupted form synced after the reload",
      async () => {
        const item = page.getByTestId(`offline-queue-item-${id}`);
        return (await item.count()) > 0 && (await item.getAttribute("data-status")) === "synced";
      },
      { limitMs: 60_000 },
    );
    assert.equal(await submissionsTotal(), startTotal + 3);
  });

  scenario("a form the service refuses is shown as refused, needs attention once queued, and can be removed", async () => {
    await page.goto(`${service.url}/${SUBMIT}`);
    // More votes than any station can hold: the service refuses it for good.
    await fillForm(page, {
      votes: "250000",
      photo: { name: "refused.jpg", mimeType: "image/jpeg", buffer: await noiseJpeg(page, 300, 0.8) },
    });
    await photoSettled(page, "done");
    await saveForm(page);
    await page.getByRole("alert").getByText("The server refused this form:").waitFor();
    assert.equal(await page.getByTestId("submit-queued").count(), 0);

    // Saved offline instead, the outbox sends it and the service refuses it there too.
    await setNetwork(false);
    const before = await queuedIds(page);
    await saveForm(page, "Save offline - sync later");
    await page.getByTestId("submit-queued").waitFor();
    const { id } = await newestQueued(page, before);
    const item = page.getByTestId(`offline-queue-item-${id}`);
    await setNetwork(true);
    await until("the refusal", async () => (await item.getAttribute("data-status")) === "rejected");
    await item.getByText("Rejected - needs attention").waitFor();
    const banner = page.getByTestId("sync-status-banner");
    await until("the banner names it", async () => (await banner.getAttribute("data-state")) === "attention");
    await banner.getByText("1 submission needs attention").waitFor();
    await screenshot(page, "field-capture-rejected");
    await page.getByTestId(`offline-queue-remove-${id}`).click();
    await page.getByTestId(`offline-queue-remove-confirm-${id}`).click();
    await item.waitFor({ state: "detached" });
    assert.equal(await submissionsTotal(), startTotal + 3);
  });

  scenario("a form captured offline with the submit screen closed until then syncs from another screen", async () => {
    // The last scenario left the submit screen's "Queued" view open.
    await page.getByRole("link", { name: "View dashboard" }).click();
    await page.getByTestId("submit-queued").waitFor({ state: "detached" });
    // Opening the campaign keeps what the submit screen reads on the device.
    const base = `/api/tallyvane/campaigns/${CAMPAIGN}`;
    const wanted = ["", "/agents", "/assignments", "/stations", "/races", "/me"].map((tail) => `GET ${base}${tail}`);
    await until("the campaign's reference reads kept on the device", async () => {
      const keys = await cachedKeys(page);
      return wanted.every((key) => keys.some((stored) => stored.endsWith(key)));
    });

    // No API from here on; the console's own files still load, as they do from the desktop host.
    await page.route("**/api/**", (route) => route.abort("internetdisconnected"));
    await setPageOnline(page, false);
    await page.getByRole("link", { name: "Submit Results", exact: true }).first().click();
    await fillForm(page, {
      votes: "233",
      photo: { name: "closed.jpg", mimeType: "image/jpeg", buffer: await noiseJpeg(page, 300, 0.8) },
    });
    await photoSettled(page, "offline");
    const before = await queuedIds(page);
    await saveForm(page, "Save offline - sync later");
    await page.getByTestId("submit-queued").getByText("Saved on this device").waitFor();
    const { id } = await newestQueued(page, before);

    // Back on the dashboard, then online: the form goes out with no submit screen open.
    await page.getByRole("link", { name: "View dashboard" }).click();
    await page.getByTestId("submit-queued").waitFor({ state: "detached" });
    await page.unroute("**/api/**");
    await setPageOnline(page, true);
    await until("the form sent from the dashboard", async () => (await submissionsTotal()) === startTotal + 4, {
      limitMs: 60_000,
    });
    await until(
      "the queued form marked synced",
      async () => (await readOutbox(page)).find((stored) => stored.client_id === id)?.status === "synced",
    );
  });

  scenario("every synced form arrived exactly once", async () => {
    const records = (await readOutbox(page)).filter((record) => record.status === "synced");
    assert.ok(records.length >= 2, "the outbox kept the synced forms");
    // Sending them all again: the service knows each one already, under the same identifiers.
    const entries = syncEntries(records);
    const { status, body } = await api("POST", "/submissions/sync", { submissions: entries });
    assert.equal(status, 200);
    for (const [index, result] of body.results.entries()) {
      assert.equal(result.status, "already_synced", JSON.stringify(result));
      assert.equal(result.server_id, records[index].server_id);
    }
    assert.equal(await submissionsTotal(), startTotal + 4);
  });
});
