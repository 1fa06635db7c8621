// The submit screen as scenarios drive it: a form filled with an agent, a
// station, a photo and votes, saved online or offline, and the queue of
// forms saved on the device.
import { until } from "../shared.mjs";

/** A JPEG of `side` x `side` pixels of noise, made by the page's own encoder. */
export async function noiseJpeg(page, side, quality) {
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

/**
 * Fills a fresh form: `agent` and `station` (ids; by default the first
 * offered) and votes; the photo is the caller's.
 */
export async function fillForm(page, { votes = "412", photo, agent: agentId, station: stationId }) {
  await page.getByTestId("submit-form").waitFor();
  const agent = page.getByTestId("submit-agent");
  await until("agents in the form", async () => (await agent.locator("option").count()) > 1);
  await agent.selectOption(agentId === undefined ? { index: 1 } : agentId);
  const station = page.getByTestId("submit-station");
  await until("stations of the agent", async () => (await station.locator("option").count()) > 1);
  await station.selectOption(stationId === undefined ? { index: 1 } : String(stationId));
  await page.getByTestId("photo-upload-file-input").setInputFiles(photo);
  await page
    .locator('[data-testid^="vote-input-"]:not([data-testid="vote-input-rejected"])')
    .first()
    .fill(votes);
}

/** Waits for the photo panel to settle and checks it ended in `state` ("done" or "offline"). */
export async function photoSettled(page, state) {
  const done = page.getByTestId("photo-upload-done");
  const offline = page.getByTestId("photo-upload-offline");
  const error = page.getByTestId("photo-upload-error");
  await done.or(offline).or(error).waitFor();
  if ((await error.count()) > 0) assert.fail(`photo panel error: ${await error.textContent()}`);
  await page.getByTestId(`photo-upload-${state}`).waitFor();
}

/** What the form holds that the save button needs: agent, station, a photo and a vote. */
function formReadiness(page) {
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
export async function saveForm(page, label) {
  let last;
  await until("the form ready to save", async () => {
    last = await formReadiness(page);
    return last.enabled && (label === undefined || last.label === label);
  }).catch((error) => {
    throw new Error(`${error.message}: ${JSON.stringify(last)}`);
  });
  await (label === undefined ? page.getByTestId("submit-button") : page.getByRole("button", { name: label })).click();
}

/** The items of the queue list, one a saved form. */
const QUEUE_ITEMS = '[data-testid^="offline-queue-item-"]';

/** The identifiers of the forms the queue shows now. */
export async function queuedIds(page) {
  const ids = await page.locator(QUEUE_ITEMS).evaluateAll((items) => items.map((item) => item.dataset.testid));
  return new Set(ids.map((testId) => testId.replace("offline-queue-item-", "")));
}

/**
 * The form just saved: the first queue item that was not there `before`
 * (right after saving, the list may still lead with an older form).
 */
export async function newestQueued(page, before) {
  const first = page.locator(QUEUE_ITEMS).first();
  const id = await until("the newly saved form in the queue", async () => {
    if ((await first.count()) === 0) return null;
    const shown = (await first.getAttribute("data-testid")).replace("offline-queue-item-", "");
    return before.has(shown) ? null : shown;
  });
  return { id, item: page.getByTestId(`offline-queue-item-${id}`) };
}

