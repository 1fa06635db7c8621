// Result review against the local service: a reviewer opens a misread form
// beside its photo, corrects one figure and confirms, and the count moves by
// exactly that correction on the dashboard stream; another form is declined
// with a reason; two reviewers pressing at once make one decision; a repeated
// form serial raises its warning; a read-only member is refused by the screen
// and by the service.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { FakeHost, launchBrowser, openConsole, signIn, skipTours, startService } from "./harness.mjs";

const PRESIDENT = "cmp-president-2027";
const VIEWER = "Approve as viewer@tallyvane.test";

describe("result review", { timeout: 300_000 }, () => {
  let service;
  let browser;
  let page;
  const host = new FakeHost();

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    ({ page } = await openConsole(browser, host));
    page.setDefaultTimeout(60_000);
    await skipTours(page, [PRESIDENT]);
    await page.goto(`${service.url}/`);
    await signIn(page, host);
  });

  after(async () => {
    await browser?.close().catch(() => {});
    await service?.stop();
  });

  async function api(method, path, body, token = host.stored.access_token) {
    const answer = await fetch(`${service.url}${path}`, {
      method,
      headers: {
        Authorization: `Bearer ${token}`,
        ...(body === undefined ? {} : { "Content-Type": "application/json" }),
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await answer.text();
    return { status: answer.status, body: text ? JSON.parse(text) : null };
  }

  async function waitingResults() {
    const { status, body } = await api("GET", `/api/ocr/campaigns/${PRESIDENT}/results?status=manual_review&limit=200`);
    assert.equal(status, 200);
    return body.results;
  }

  /** The counted votes of one station, from the drilldown of its ward, or null while it has none. */
  async function stationCount(record) {
    const stations = await api("GET", `/api/tallyvane/campaigns/${PRESIDENT}/map/stations?limit=10000`);
    const listed = (stations.body.stations ?? stations.body).find((s) => s.station_id === record.station_id);
    assert.ok(listed, `station ${record.station_id} is on the map`);
    const ward = await api(
      "GET",
      `/api/tallyvane/campaigns/${PRESIDENT}/dashboard/drilldown?level=ward&area_id=${listed.ward_id}`,
    );
    assert.equal(ward.status, 200);
    const own = ward.body.children.find((child) => child.area_id === record.station_id);
    return own ? own.candidate_votes : null;
  }

  /** Reads the dashboard stream until `done(snapshot)` holds; gives that snapshot. */
  async function streamUntil(done, what) {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), 45_000);
    try {
      const answer = await fetch(
        `${service.url}/api/tallyvane/campaigns/${PRESIDENT}/dashboard/stream?access_token=${host.stored.access_token}`,
        { signal: controller.signal },
      );
      const decoder = new TextDecoder();
      let buffered = "";
      for await (const chunk of answer.body) {
        buffered += decoder.decode(chunk, { stream: true });
        let end;
        while ((end = buffered.indexOf("\n\n")) >= 0) {
          const event = buffered.slice(0, end);
          buffered = buffered.slice(end + 2);
          const data = event.split("\n").find((line) => line.startsWith("data: "));
          if (!data) continue;
          const message = JSON.parse(data.slice(6));
          if (message.type === "snapshot" && done(message.payload)) return message.payload;
        }
      }
    } catch (error) {
      throw new Error(`the stream never showed ${what}: ${error.message}`);
    } finally {
      clearTimeout(timer);
      controller.abort();
    }
    throw new Error(`the stream ended before ${what}`);
  }

  /** A candidate's votes over every county of the snapshot. */
  const nationalVotes = (snapshot, name) =>
    snapshot.county_tallies.reduce((sum, county) => sum + (county.candidate_votes[name] ?? 0), 0);

  async function openResult(id) {
    await page.goto(`${service.url}/#/campaigns/${PRESIDENT}/review?result=${id}`);
    await page.getByTestId("reviewer-pane").getByText("Reviewing as").waitFor();
  }

  test("a corrected figure, and only it, reaches the count through the stream", async () => {
    let record;
    let counted;
    for (const candidate of await waitingResults()) {
      counted = await stationCount(candidate);
      if (counted) {
        record = candidate;
        break;
      }
    }
    assert.ok(record, "a misread form whose station counts");
    const whole = (await api("GET", `/api/ocr/results/${record.id}`)).body;
    const name = whole.extracted_data.candidate_votes[0].candidate_name;
    const corrected = counted[name] + 3;

    await openResult(record.id);
    // The photo the reading came from, with the boxes where each figure stands.
    const photo = page.getByTestId("photo-image");
    await photo.waitFor();
    await page.waitForFunction(
      (img) => img.complete && img.naturalWidth >= 3000,
      await photo.elementHandle(),
      { timeout: 60_000 },
    );
    await page.getByTestId("photo-annotation-list").getByText(`Votes - ${name}`).first().waitFor();

    const snapshotBefore = (await api("GET", `/api/tallyvane/campaigns/${PRESIDENT}/dashboard`)).body;
    const nationalBefore = nationalVotes(snapshotBefore, name);
    assert.equal(typeof nationalBefore, "number", `national votes of ${name}`);

    const votes = page.getByRole("textbox", { name: `Votes for ${name}` });
    await votes.fill(String(corrected));
    await page.getByRole("button", { name: "Accept" }).click();
    const dialog = page.getByTestId("review-confirm-dialog");
    await dialog.getByText(`Votes - ${name}`).waitFor();
    await dialog.getByRole("checkbox").check();
    const watching = streamUntil(
      (snapshot) => nationalVotes(snapshot, name) !== nationalBefore,
      `a new tally for ${name}`,
    );
    // The pane moves on to the next result once the queue has reloaded, so the
    // decision is read from the service's answer.
    const confirmed = page.waitForResponse((r) => r.url().endsWith(`/api/ocr/results/${record.id}/confirm`));
    await dialog.getByRole("button", { name: /Confirm & submit|Submit anyway/ }).click();
    const answer = await confirmed;
    assert.equal(answer.status(), 200);
    const decided = await answer.json();
    assert.equal(decided.status, "confirmed");
    assert.match(decided.evidence_hash, /^[0-9a-f]{64}$/);

    const moved = await watching;
    assert.equal(nationalVotes(moved, name), nationalBefore + 3, "the tally moved by exactly the correction");
    const countedAfter = await stationCount(record);
    for (const [candidate, before] of Object.entries(counted)) {
      if (candidate !== name) assert.equal(countedAfter[candidate], before, `${candidate} unchanged`);
    }
    assert.equal(countedAfter[name], corrected);

    // Decided once: a second confirmation is refused.
    const again = await api("PUT", `/api/ocr/results/${record.id}/confirm`, {});
    assert.equal(again.status, 409);
  });

  test("a form declined with a reason shows as rejected", async () => {
    const [record] = await waitingResults();
    await openResult(record.id);
    await page.getByRole("button", { name: "Decline" }).click();
    await page.getByPlaceholder("Why decline? (e.g. blurry, torn)").fill("Photo torn across the totals");
    const rejected = page.waitForResponse((r) => r.url().endsWith(`/api/ocr/results/${record.id}/reject`));
    await page.getByRole("button", { name: "Decline" }).last().click();
    assert.equal((await rejected).status(), 200);
    const after = (await api("GET", `/api/ocr/results/${record.id}`)).body;
    assert.equal(after.status, "failed");
    assert.equal(after.rejection_reason, "Photo torn across the totals");
  });

  test("two reviewers confirming one form at once make one decision", async () => {
    const [record] = await waitingResults();
    const answers = await Promise.all([
      api("PUT", `/api/ocr/results/${record.id}/confirm`, {}),
      api("PUT", `/api/ocr/results/${record.id}/confirm`, {}),
    ]);
    assert.deepEqual(answers.map((a) => a.status).sort(), [200, 409]);
  });

  test("a form serial already used on another station raises the warning", async () => {
    const [first, second] = (await waitingResults()).filter(
      (record, index, all) => all.findIndex((other) => other.station_id === record.station_id) === index,
    );
    const serial = `E2E-${Date.now()}`;
    for (const record of [first, second]) {
      await openResult(record.id);
      const panel = page.getByTestId("form-serial-panel");
      await panel.getByPlaceholder("e.g. 0421887").fill(serial);
      await panel.getByRole("button", { name: "Save serial" }).click();
    }
    await page
      .getByTestId("form-serial-panel")
      .getByText(`Warning: this serial is already recorded on station ${first.station_id}.`)
      .waitFor();
  });

  test("a read-only member is refused by the screen and by the service", async () => {
    const viewerHost = new FakeHost();
    const viewerBrowser = await launchBrowser();
    try {
      const { page: viewerPage } = await openConsole(viewerBrowser, viewerHost);
      await skipTours(viewerPage, [PRESIDENT]);
      await viewerPage.goto(`${service.url}/`);
      await signIn(viewerPage, viewerHost, { button: VIEWER });
      await viewerPage.goto(`${service.url}/#/campaigns/${PRESIDENT}/review`);
      await viewerPage.getByText("You do not have access to review results on this campaign.").waitFor();
      const [record] = await waitingResults();
      const forced = await api(
        "PUT",
        `/api/ocr/results/${record.id}/confirm`,
        {},
        viewerHost.stored.access_token,
      );
      assert.equal(forced.status, 403);
    } finally {
      await viewerBrowser.close().catch(() => {});
    }
  });
});
