// The outbox against a service that fails on purpose: 200 queued forms (a
// tenth with their photo still on the device) drain through the console's
// sync engine while the fault switch fails photo presigns, storage PUTs and
// sync batches in turn with a 503, a held request whose connection is then
// dropped, and a connection dropped after the service applied the request.
// In the end every record must read "synced" and the service must hold
// every client_id exactly once.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { until } from "../shared.mjs";
import { FakeHost, launchBrowser, openConsole, screenshot, signIn, startService, campaignApi } from "./harness.mjs";
import { followTestConnectivity, queueForms, readOutbox, syncEntries } from "./outbox.mjs";

const CAMPAIGN = "cmp-president-2027";
const FORMS = 200;
const WITH_PHOTO_EVERY = 10;
const FAULTS = [
  "--fault", "presign=5xx,timeout,drop@3",
  "--fault", "storage-put=5xx,drop@4",
  "--fault", "sync=5xx,timeout,drop@2",
  "--fault-delay-ms", "800",
];

let service;
let browser;
let page;
let host;

/** The service's answer for the campaign, with the signed-in session. */
function api(method, path, body) {
  return campaignApi(service, host, method, `${CAMPAIGN}${path}`, body);
}

before(async () => {
  service = await startService({ extraArgs: FAULTS });
  browser = await launchBrowser();
  host = new FakeHost();
  ({ page } = await openConsole(browser, host));
  page.setDefaultTimeout(30_000);
  await followTestConnectivity(page);
  await page.goto(`${service.url}/`);
  await signIn(page, host);
});

after(async () => {
  await browser?.close().catch(() => {});
  await service?.stop();
});

test("200 queued forms survive every fault and arrive exactly once", async () => {
  const { body: assignments } = await api("GET", "/assignments");
  assert.ok(assignments.assignments.length >= FORMS);
  const before = (await api("GET", "/dashboard")).body.submissions.total;

  // Queue the forms as the submit screen leaves them; every tenth keeps its photo on the device.
  await page.goto(`${service.url}/#/campaigns/${CAMPAIGN}/dashboard`);
  // Forms carry the first race's candidates: the service counts nothing else.
  const [race] = (await api("GET", "/races")).body.races;
  const candidates = (await api("GET", `/races/${race.id}/candidates`)).body.candidates.map((c) => c.name);
  const records = await queueForms(page, CAMPAIGN, assignments.assignments.slice(0, FORMS), {
    prefix: "reliability",
    candidates,
    withPhoto: (index) => index % WITH_PHOTO_EVERY === 0,
  });

  // The submit screen runs the sync loop; "Retry now" forces a run past the backoff waits.
  await page.goto(`${service.url}/#/campaigns/${CAMPAIGN}/submit`);
  await page.reload();
  const banner = page.getByTestId("sync-status-banner");
  let outbox = [];
  await until(
    "every record synced",
    async () => {
      outbox = (await readOutbox(page)).filter((record) => record.client_id.startsWith("reliability-"));
      if (outbox.length === FORMS && outbox.every((record) => record.status === "synced")) return true;
      const retry = page.getByTestId("sync-status-retry");
      if ((await retry.count()) > 0 && (await retry.isEnabled())) await retry.click();
      return false;
    },
    { limitMs: 100_000, intervalMs: 500 },
  );
  await banner.waitFor();
  await screenshot(page, "field-reliability-drained");

  // Some records met a fault on the way and still ended synced.
  assert.ok(outbox.some((record) => record.attempts > 1), "faults were met");
  for (const record of outbox) {
    assert.ok(record.server_id, `${record.client_id} has its server identifier`);
    assert.equal(record.error, undefined);
  }
  // Every one arrived, once: a second send of each is known, and the count moved by exactly 200.
  const byId = new Map(outbox.map((record) => [record.client_id, record]));
  for (let start = 0; start < records.length; start += 100) {
    const entries = syncEntries(records.slice(start, start + 100).map((record) => byId.get(record.client_id)));
    // The fault switch may fail this request too; try until it answers.
    let answer;
    await until("a verifying batch answered", async () => {
      try {
        answer = await api("POST", "/submissions/sync", { submissions: entries });
        return answer.status === 200;
      } catch {
        return false;
      }
    });
    for (const result of answer.body.results) {
      assert.equal(result.status, "already_synced", JSON.stringify(result));
      assert.equal(result.server_id, byId.get(result.client_id).server_id);
    }
  }
  assert.equal((await api("GET", "/dashboard")).body.submissions.total, before + FORMS);
});
