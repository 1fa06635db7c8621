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

/** A JPEG of `side` x `side` pixels of noise, made by the page's own encoder. */
async function noiseJpeg(side, quality) {
  const base64 = await page.evaluate(
    async ({ side, quality }) => {
      const canvas = document.createElement("canvas");
      canvas.width = side;
      canvas.height = side;
      const g = canvas.getContext("2d");
      const image = g.createImageData(side, side);
      for (let i = 0; i < image.data.length; i += 1) image.data[i] = (Math.random() * 256) | 0;
      g.putImageData(image, 0, 0);
      const blob = await new Promise((resolve) => canvas.toBlob(resolve, "image/jpeg", quality));
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let text = "";
      for (let i = 0; i < bytes.length; i += 0x8000) {
        text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      }
      return btoa(text);
    },
    { side, quality },
  );
  return Buffer.from(base64, "base64");
}

/** Opens a fresh form and fills agent, station and votes; the photo is the caller's. */
async function fillForm({ votes = "412", photo }) {
  await page.getByTestId("submit-form").waitFor();
  const agent = page.getByTestId("submit-agent");
  await until("agents in the form", async () => (await agent.locator("option").count()) > 1);
  await agent.selectOption({ index: 1 });
  const station = page.getByTestId("submit-station");
  await until("stations of the agent", async () => (await station.locator("option").count()) > 1);
  await station.selectOption({ index: 1 });
  await page.getByTestId("photo-upload-file-input").setInputFiles(photo);
  await page
    .locator('[data-testid^="vote-input-"]:not([data-testid="vote-input-rejected"])')
    .first()
    .fill(votes);
}

/** Waits for the photo panel to settle and checks it ended in `state` ("done" or "offline"). */
async function photoSettled(state) {
  const done = page.getByTestId("photo-upload-done");
  const offline = page.getByTestId("photo-upload-offline");
  const error = page.getByTestId("photo-upload-error");
  await done.or(offline).or(error).waitFor();
  if ((await error.count()) > 0) assert.fail(`photo panel error: ${await error.textContent()}`);
  await page.getByTestId(`photo-upload-${state}`).waitFor();
}

/** What the form holds that the save button needs: agent, station, a photo and a vote. */
function formReadiness() {
  return page.evaluate(() => {
    const value = (testId) => document.querySelector(`[data-testid="${testId}"]`)?.value ?? null;
    const button = document.querySelector('[data-testid="submit-button"]');
    return {
      enabled: Boolean(button && !button.disabled),
      label: button?.textContent ?? null,
      agent: value("submit-agent"),
      station: value("submit-station"),
      photo: [...document.querySelectorAll('[data-testid^="photo-upload-"]')]
        .map((e) => e.dataset.testid)
        .filter((id) => /-(done|offline|error)$/.test(id)),
      votes: [...document.querySelectorAll('[data-testid^="vote-input-"]')].map((e) => e.value),
    };
  });
}

/**
 * Sends or saves the filled form once it has all it needs, with the button
 * named `label` when given (an offline form's button says so).
 */
async function saveForm(label) {
  let last;
  await until("the form ready to save", async () => {
    last = await formReadiness();
    return last.enabled && (label === undefined || last.label === label);
  }).catch((error) => {
    throw new Error(`${error.message}: ${JSON.stringify(last)}`);
  });
  await (label === undefined ? page.getByTestId("submit-button") : page.getByRole("button", { name: label })).click();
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

/** The newest record of the queue list: its client_id and status. */
const QUEUE_ITEMS = '[data-testid^="offline-queue-item-"]';

/** The identifiers of the forms the queue shows now. */
async function queuedIds() {
  const ids = await page.locator(QUEUE_ITEMS).evaluateAll((items) => items.map((item) => item.dataset.testid));
  return new Set(ids.map((testId) => testId.replace("offline-queue-item-", "")));
}

/**
 * The form just saved: the first queue item that was not there `before`
 * (right after saving, the list may still lead with an older form).
 */
async function newestQueued(before) {
  const first = page.locator(QUEUE_ITEMS).first();
  const id = await until("the newly saved form in the queue", async () => {
    if ((await first.count()) === 0) return null;
    const shown = (await first.getAttribute("data-testid")).replace("offline-queue-item-", "");
    return before.has(shown) ? null : shown;
  });
  return { id, item: page.getByTestId(`offline-queue-item-${id}`) };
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
    await fillForm({ photo: { name: "form.jpg", mimeType: "image/jpeg", buffer: await noiseJpeg(300, 0.8) } });
    await photoSettled("done");
    const direct = page.waitForResponse(
      (r) => r.request().method() === "POST" && new URL(r.url()).pathname.endsWith("/submissions"),
    );
    await saveForm();
    assert.equal((await direct).status(), 201);
    await page.getByTestId("submit-success").getByText("Server receipt for station #").waitFor();
    assert.equal(await submissionsTotal(), startTotal + 1);
  });

  scenario("a form saved offline with a large photo uploads in chunks and syncs on reconnecting", async () => {
    await newForm("submit-another");
    await setNetwork(false);
    const photo = await noiseJpeg(2600, 0.95);
    assert.ok(photo.length > 1_572_864, `the photo is large (${photo.length} bytes)`);
    await fillForm({ photo: { name: "large.jpg", mimeType: "image/jpeg", buffer: photo } });
    await photoSettled("offline");
    const before = await queuedIds();
    await saveForm("Save offline - sync later");
    await page.getByTestId("submit-queued").waitFor();
    const { id, item } = await newestQueued(before);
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
    await fillForm({
      votes: "377",
      photo: { name: "reload.jpg", mimeType: "image/jpeg", buffer: await noiseJpeg(2600, 0.95) },
    });
    await photoSettled("offline");
    const before = await queuedIds();
    await saveForm("Save offline - sync later");
    const { id } = await newestQueued(before);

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
    await fillForm({
      votes: "250000",
      photo: { name: "refused.jpg", mimeType: "image/jpeg", buffer: await noiseJpeg(300, 0.8) },
    });
    await photoSettled("done");
    await saveForm();
    await page.getByRole("alert").getByText("The server refused this form:").waitFor();
    assert.equal(await page.getByTestId("submit-queued").count(), 0);

    // Saved offline instead, the outbox sends it and the service refuses it there too.
    await setNetwork(false);
    const before = await queuedIds();
    await saveForm("Save offline - sync later");
    await page.getByTestId("submit-queued").waitFor();
    const { id } = await newestQueued(before);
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
    await fillForm({
      votes: "233",
      photo: { name: "closed.jpg", mimeType: "image/jpeg", buffer: await noiseJpeg(300, 0.8) },
    });
    await photoSettled("offline");
    const before = await queuedIds();
    await saveForm("Save offline - sync later");
    await page.getByTestId("submit-queued").getByText("Saved on this device").waitFor();
    const { id } = await newestQueued(before);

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
