// The review inbox against the local service: a reviewer confirms a selection
// of results in one bulk decision; a conflict is resolved with a note, leaves
// the pending list and moves the station's count; an anomaly alert is
// acknowledged and then resolved; a conflicts-only member sees that one tab.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { until } from "../shared.mjs";
import { FakeHost, launchBrowser, openConsole, signIn, skipTours, startService } from "./harness.mjs";

const PRESIDENT = "cmp-president-2027";
const CONFLICTS_ONLY = "Approve as conflicts@tallyvane.test";

describe("review inbox", { timeout: 300_000 }, () => {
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

  async function api(method, path, body) {
    const answer = await fetch(`${service.url}${path}`, {
      method,
      headers: {
        Authorization: `Bearer ${host.stored.access_token}`,
        ...(body === undefined ? {} : { "Content-Type": "application/json" }),
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await answer.text();
    return { status: answer.status, body: text ? JSON.parse(text) : null };
  }

  /** The counted votes of one station, from the drilldown of its ward, or null while it has none. */
  async function stationCount(stationId) {
    const stations = await api("GET", `/api/tallyvane/campaigns/${PRESIDENT}/map/stations?limit=10000`);
    const listed = (stations.body.stations ?? stations.body).find((s) => s.station_id === stationId);
    assert.ok(listed, `station ${stationId} is on the map`);
    const ward = await api(
      "GET",
      `/api/tallyvane/campaigns/${PRESIDENT}/dashboard/drilldown?level=ward&area_id=${listed.ward_id}`,
    );
    assert.equal(ward.status, 200);
    const own = ward.body.children.find((child) => child.area_id === stationId);
    return own ? own.candidate_votes : null;
  }

  test("a reviewer confirms a selection of results in one bulk decision", async () => {
    await page.goto(`${service.url}/#/campaigns/${PRESIDENT}/review`);
    const rows = page.getByTestId("queue-row");
    await rows.nth(2).waitFor();
    const names = [];
    for (const n of [0, 2]) {
      const box = rows.nth(n).getByRole("checkbox");
      names.push((await box.getAttribute("aria-label")).replace(/^Select /, ""));
      await box.check();
    }
    await page.getByTestId("bulk-bar").getByText("2 selected").waitFor();
    const sent = page.waitForRequest((r) => r.url().endsWith(`/api/ocr/campaigns/${PRESIDENT}/results/bulk`));
    await page.getByRole("button", { name: "Confirm selected" }).click();
    const dialog = page.getByTestId("bulk-confirm-dialog");
    await dialog.getByText("Confirm 2 results?").waitFor();
    await dialog.getByRole("button", { name: "Confirm results" }).click();
    const { ids } = (await sent).postDataJSON();
    assert.equal(ids.length, 2);
    await page.getByText(/^2 confirmed/).waitFor();
    await dialog.waitFor({ state: "detached" });
    for (const id of ids) {
      const { body } = await api("GET", `/api/ocr/results/${id}`);
      assert.equal(body.status, "confirmed", `${id} confirmed`);
    }
    // The decided rows have left the "Needs review" list.
    for (const name of names) {
      await until(`${name} left the queue`, async () => (await page.getByRole("checkbox", { name: `Select ${name}`, exact: true }).count()) === 0, {
        limitMs: 20_000,
      });
    }
  });

  test("a conflict resolved with a note leaves the pending list and moves the count", async () => {
    const { body } = await api("GET", `/api/tallyvane/campaigns/${PRESIDENT}/conflicts?status=pending&limit=200`);
    const pending = body.conflicts.filter((c) => c.conflict_type === "vote_discrepancy");
    assert.ok(pending.length > 0, "a pending vote discrepancy is seeded");
    const chosen = pending[0];
    const detail = (await api("GET", `/api/tallyvane/campaigns/${PRESIDENT}/conflicts/${chosen.id}`)).body;
    const before = await stationCount(chosen.station_id);

    await page.goto(`${service.url}/#/campaigns/${PRESIDENT}/review?tab=conflicts`);
    const list = page.getByRole("list", { name: "Conflicts" });
    await list.getByRole("button").first().waitFor();
    const entry = list.locator(`[data-conflict-id="${chosen.id}"]`);
    await entry.click();
    const pane = page.getByTestId("conflict-detail");
    await pane.getByRole("region", { name: "Second submission" }).waitFor();
    await pane.getByRole("button", { name: "Keep second" }).click();
    const note = pane.getByRole("textbox", { name: "Decision notes (required, will be saved to audit log)" });
    await note.fill("   ");
    assert.equal(await pane.getByRole("button", { name: "Confirm resolution" }).isDisabled(), true);
    await note.fill("The second form matches the signed paper.");
    await pane.getByRole("button", { name: "Confirm resolution" }).click();
    await until("the conflict left the pending list", async () => (await entry.count()) === 0, { limitMs: 20_000 });

    const after = (await api("GET", `/api/tallyvane/campaigns/${PRESIDENT}/conflicts/${chosen.id}`)).body;
    assert.equal(after.conflict.status, "manual_resolved");
    assert.equal(after.conflict.resolution, "The second form matches the signed paper.");
    assert.ok(after.audit_log.length > detail.audit_log.length, "the decision is in the audit trail");

    // The station now counts the second form.
    const expected = detail.duplicate.form_data;
    let now;
    await until("the count moved to the second form", async () => {
      now = await stationCount(chosen.station_id);
      return now && Object.entries(expected).every(([name, votes]) => now[name] === votes);
    }, { limitMs: 30_000 });
    assert.notDeepEqual(now, before);
  });

  test("an anomaly alert is acknowledged, then resolved with notes", async () => {
    await page.goto(`${service.url}/#/campaigns/${PRESIDENT}/review?tab=anomalies`);
    const card = page.getByRole("button", { name: /^Open alert/ }).first();
    await card.waitFor();
    const cardId = await card.getAttribute("data-testid");
    const alertId = cardId.replace(/^alert-card-/, "");
    await card.click();
    let panel = page.getByTestId("alert-panel");
    await panel.getByRole("button", { name: "Acknowledge" }).click();
    await panel.waitFor({ state: "detached" });
    const again = page.getByTestId(cardId);
    await again.getByText("Acknowledged").waitFor();

    await again.click();
    panel = page.getByTestId("alert-panel");
    await panel.getByText(/^Acknowledged /).waitFor();
    await panel.getByRole("textbox", { name: "Resolution notes" }).fill("Recount at the tallying centre matched the form.");
    await panel.getByRole("button", { name: "Resolve" }).click();
    await panel.waitFor({ state: "detached" });
    await until("the alert left the unresolved list", async () => (await again.count()) === 0, { limitMs: 20_000 });

    const { body } = await api("GET", `/api/tallyvane/campaigns/${PRESIDENT}/anomalies?resolved=true&limit=500`);
    const resolved = body.alerts.find((alert) => alert.id === alertId);
    assert.ok(resolved, "the alert is listed as resolved");
    assert.equal(resolved.resolution_notes, "Recount at the tallying centre matched the form.");
    assert.ok(resolved.acknowledged_at);
  });

  test("a conflicts-only member sees only the Conflicts tab", async () => {
    const memberHost = new FakeHost();
    const memberBrowser = await launchBrowser();
    try {
      const { page: memberPage } = await openConsole(memberBrowser, memberHost);
      memberPage.setDefaultTimeout(60_000);
      await skipTours(memberPage, [PRESIDENT]);
      await memberPage.goto(`${service.url}/`);
      await signIn(memberPage, memberHost, { button: CONFLICTS_ONLY });
      await memberPage.goto(`${service.url}/#/campaigns/${PRESIDENT}/review?tab=needs_review`);
      await memberPage.waitForURL(/review\?tab=conflicts$/);
      const tabs = memberPage.getByRole("tablist", { name: "Review inbox" }).getByRole("tab");
      await memberPage.getByRole("list", { name: "Conflicts" }).or(memberPage.getByText("No pending conflicts")).first().waitFor();
      assert.deepEqual(
        (await tabs.allTextContents()).map((text) => text.replace(/[\d,]+$/, "")),
        ["Conflicts"],
      );
      assert.equal(await memberPage.getByTestId("queue-row").count(), 0);
    } finally {
      await memberBrowser.close().catch(() => {});
    }
  });
});
