// The stations screen against the local service: a manager assigns stations
// to agents and acts on stations that need a supervisor; a read-only member
// only reads the register.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  FakeHost,
  launchBrowser,
  openConsole,
  screenshot,
  signIn,
  startService,
  campaignApi,
} from "./harness.mjs";

const KIBRA = "cmp-mp-kibra-by-election";
const NAIROBI = "cmp-governor-nairobi-2027";
const PRESIDENT = "cmp-president-2027";
const VIEWER = "viewer@tallyvane.test";



/** A signed-in page of its own (own storage, own vault) for the given account. */
async function signedInPage(browser, service, { account, colorScheme } = {}) {
  const host = new FakeHost();
  const { page } = await openConsole(browser, host, { colorScheme });
  page.setDefaultTimeout(20_000);
  // The theme follows the page's colour scheme; guided tours would cover the screen, so mark them seen.
  await page.addInitScript(
    (theme) => localStorage.setItem("tv-theme", theme),
    colorScheme ?? "light",
  );
  await page.addInitScript(
    (ids) =>
      ids.forEach((id) =>
        localStorage.setItem(
          `tallyvane:tour-done:stations:${id}`,
          new Date().toISOString(),
        ),
      ),
    [KIBRA, NAIROBI, PRESIDENT],
  );
  await page.goto(`${service.url}/`);
  await signIn(
    page,
    host,
    account ? { button: `Approve as ${account}` } : undefined,
  );
  return { page, host };
}

/** Opens the screen afresh: no agent chosen, no search. */
async function openStations(page, service, campaignId) {
  await page.goto(`${service.url}/#/campaigns/${campaignId}/stations`);
  await page.reload();
  await page.getByRole("heading", { name: "Station coverage" }).waitFor();
  await page.getByTestId("station-row").first().waitFor({ timeout: 60_000 });
}

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
/** The agent's button in the picker column. */
const agentButton = (page, agent) =>
  page.getByRole("button", {
    name: new RegExp(`^${escape(agent.name)}, \\d+ stations assigned$`),
  });
const tile = (page, label) =>
  page.getByTestId("station-tile").filter({ hasText: label });
const saveBar = (page) => page.getByTestId("stations-save-bar");
const row = (page, stationId) =>
  page.locator(`[data-testid="station-row"][data-station-id="${stationId}"]`);

async function search(page, text) {
  const box = page.getByPlaceholder("Search stations...");
  const answer = page.waitForResponse(
    (r) => r.url().includes("/stations?") && r.url().includes("q="),
  );
  await box.fill(text);
  await answer;
  await page
    .getByRole("status")
    .filter({ hasText: "Loading station register" })
    .waitFor({ state: "detached" });
}

describe("stations screen", { timeout: 300_000 }, () => {
  let service;
  let browser;
  let manager;

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    manager = await signedInPage(browser, service);
  });

  after(async () => {
    await browser?.close().catch(() => {});
    await service?.stop();
  });

  test("a manager assigns a whole centre to an agent and the tiles and the service follow", async () => {
    const { page, host } = manager;
    const agents = (await campaignApi(service, host, "GET", `${KIBRA}/agents`)).body
      .agents;
    const idle = agents.find((a) => a.assigned_stations.length === 0);
    const openBefore = (await campaignApi(service, host, "GET", `${KIBRA}/assignments`))
      .body.unassigned_stations;

    await openStations(page, service, KIBRA);
    assert.match(
      await tile(page, "Unassigned").innerText(),
      new RegExp(`${openBefore} total open`),
    );
    await agentButton(page, idle).click();
    await saveBar(page).getByText(`0 stations for ${idle.name}`).waitFor();
    await page.getByText("Assign whole centre").waitFor();

    const chip = page
      .getByRole("button", { pressed: false, name: / · \d+$/ })
      .first();
    await chip.click();
    const picked = Number(
      (await saveBar(page).innerText()).match(/(\d+) stations for/)[1],
    );
    assert.ok(picked >= 1, "the chip selected the centre's free stations");
    await screenshot(page, "stations-manager-selection");

    const put = page.waitForResponse((r) => r.request().method() === "PUT");
    await page.getByRole("button", { name: "Save assignment" }).click();
    assert.equal((await put).status(), 200);
    await tile(page, "Unassigned")
      .getByText(`${openBefore - picked} total open`)
      .waitFor();

    const after = await campaignApi(service, host, "GET", `${KIBRA}/assignments`);
    assert.equal(after.body.unassigned_stations, openBefore - picked);
    const held = after.body.assignments.filter((a) => a.agent_id === idle.id);
    assert.equal(held.length, picked);
    for (const { station_id: id } of held) {
      assert.match(await row(page, id).innerText(), new RegExp(idle.name, "i"));
    }
  });

  test("a search that hides some of the agent's stations keeps them on save", async () => {
    const { page, host } = manager;
    const agents = (await campaignApi(service, host, "GET", `${KIBRA}/agents`)).body
      .agents;
    const busy = agents.find((a) => a.assigned_stations.length >= 2);
    const stations = (await campaignApi(service, host, "GET", `${KIBRA}/stations`)).body
      .stations;
    const shown = stations.find(
      (s) => s.station_id === busy.assigned_stations[0],
    );

    await openStations(page, service, KIBRA);
    await agentButton(page, busy).click();
    await search(page, shown.station_code);
    assert.equal(await page.getByTestId("station-row").count(), 1);
    await saveBar(page)
      .getByText(`${busy.assigned_stations.length} stations for ${busy.name}`)
      .waitFor();

    const put = page.waitForResponse((r) => r.request().method() === "PUT");
    await page.getByRole("button", { name: "Save assignment" }).click();
    const answer = await put;
    assert.equal(answer.status(), 200);
    const body = JSON.parse(answer.request().postData());
    assert.deepEqual(
      body.station_ids,
      [...busy.assigned_stations].sort((a, b) => a - b),
    );
    const now = (
      await campaignApi(service, host, "GET", `${KIBRA}/agents`)
    ).body.agents.find((a) => a.id === busy.id);
    assert.deepEqual(now.assigned_stations, busy.assigned_stations);
  });

  test("two managers saving the same free station: one succeeds, the other is refused by name", async () => {
    const other = await signedInPage(browser, service);
    try {
      const { host } = manager;
      const agents = (await campaignApi(service, host, "GET", `${KIBRA}/agents`)).body
        .agents;
      const [first, second] = agents.filter(
        (a) => a.assigned_stations.length === 0,
      );
      const free = (
        await campaignApi(service, host, "GET", `${KIBRA}/stations`)
      ).body.stations.find((s) => !s.assigned_agent_id);

      const pick = async (page, agent) => {
        await openStations(page, service, KIBRA);
        await agentButton(page, agent).click();
        await search(page, free.station_code);
        await row(page, free.station_id).getByRole("checkbox").check();
        await saveBar(page).getByText(`1 stations for ${agent.name}`).waitFor();
      };
      await pick(manager.page, first);
      await pick(other.page, second);

      await manager.page
        .getByRole("button", { name: "Save assignment" })
        .click();
      await row(manager.page, free.station_id).getByText(first.name).waitFor();
      await other.page.getByRole("button", { name: "Save assignment" }).click();
      const refusal = other.page
        .getByRole("alert")
        .filter({ hasText: "already assigned" });
      await refusal.waitFor();
      assert.equal(
        await refusal.innerText(),
        `${free.station_name} (${free.station_code}) is already assigned to ${first.name}.`,
      );
      await saveBar(other.page)
        .getByText(`1 stations for ${second.name}`)
        .waitFor();
      await screenshot(other.page, "stations-conflicting-save");

      const held = (
        await campaignApi(service, host, "GET", `${KIBRA}/assignments`)
      ).body.assignments.filter((a) => a.station_id === free.station_id);
      assert.deepEqual(
        held.map((a) => a.agent_id),
        [first.id],
      );
    } finally {
      await other.page.context().close();
    }
  });

  test("a station's badge follows its submissions, and a supervisor action changes it", async () => {
    const { page, host } = manager;
    // A Kibra station nobody has reported on yet, and a second agent.
    const target = (
      await campaignApi(service, host, "GET", `${KIBRA}/stations`)
    ).body.stations.find((s) => s.station_status === "assigned");
    const other = (
      await campaignApi(service, host, "GET", `${KIBRA}/agents`)
    ).body.agents.find((a) => a.id !== target.assigned_agent_id);
    const [race] = (await campaignApi(service, host, "GET", `${KIBRA}/races`)).body
      .races;
    const [first, second] = (
      await campaignApi(service, host, "GET", `${KIBRA}/races/${race.id}/candidates`)
    ).body.candidates.map((c) => c.name);
    const report = async (agentId, votes, clientId) => {
      const sent = await campaignApi(service, host, "POST", `${KIBRA}/submissions`, {
        agent_id: agentId,
        station_id: target.station_id,
        form_data: { [first]: votes, [second]: 100 },
        photo_url: "forms/e2e-station-status.jpg",
        client_id: clientId,
      });
      assert.equal(sent.status, 201, JSON.stringify(sent.body));
    };
    const station = row(page, target.station_id);

    await openStations(page, service, KIBRA);
    await search(page, target.station_code);
    await station.getByText("Assigned", { exact: true }).waitFor();

    // The agent's form arrives: it waits for a reviewer.
    await report(target.assigned_agent_id, 200, "e2e-status-1");
    await search(page, ` ${target.station_code}`);
    await station.getByText("Awaiting review").waitFor();

    // A second report with other figures: the station needs a supervisor.
    await report(other.id, 150, "e2e-status-2");
    await search(page, target.station_code);
    await station.getByText("Supervisor required").waitFor();
    await station
      .getByRole("button", { name: `Resolve ${target.station_name}` })
      .click();
    await page.getByRole("menuitem", { name: "Re-prompt agent" }).click();
    await station.getByText("Needs re-upload").waitFor();
    assert.equal(
      await station.getByRole("button", { name: /^Resolve / }).count(),
      0,
    );
    const after = (
      await campaignApi(
        service,
        host,
        "GET",
        `${KIBRA}/stations?q=${encodeURIComponent(target.station_code)}`,
      )
    ).body.stations;
    assert.equal(after[0].station_status, "needs_reupload");
  });

  test("a read-only member sees none of the tools and a forced replacement is refused", async () => {
    const viewer = await signedInPage(browser, service, { account: VIEWER });
    try {
      await openStations(viewer.page, service, NAIROBI);
      const page = viewer.page;
      for (const text of [
        "What needs attention now",
        "Select agent",
        "Save assignment",
        "Assign whole",
      ]) {
        assert.equal(
          await page.getByText(text).count(),
          0,
          `${text} is not shown`,
        );
      }
      assert.equal(await page.getByRole("checkbox").count(), 0);
      assert.equal(
        await page.getByRole("button", { name: /^Resolve / }).count(),
        0,
      );
      assert.equal(
        await page.getByRole("button", { name: /Export/ }).count(),
        0,
      );
      await page.getByRole("link", { name: "Agent roster" }).waitFor();
      await screenshot(page, "stations-read-only");

      const agents = (
        await campaignApi(service, viewer.host, "GET", `${NAIROBI}/agents`)
      ).body.agents;
      const target = agents.find((a) => a.assigned_stations.length > 0);
      const forced = await campaignApi(
        service,
        viewer.host,
        "PUT",
        `${NAIROBI}/agents/${target.id}/stations`,
        {
          station_ids: [],
        },
      );
      assert.equal(forced.status, 403);
      assert.equal(forced.body.code, "missing_capability");
      const still = (
        await campaignApi(service, manager.host, "GET", `${NAIROBI}/agents`)
      ).body.agents.find((a) => a.id === target.id);
      assert.deepEqual(still.assigned_stations, target.assigned_stations);
    } finally {
      await viewer.page.context().close();
    }
  });

  test("the largest register stays usable: screenshots in both themes at two sizes", async () => {
    for (const colorScheme of ["light", "dark"]) {
      const { page, host } =
        colorScheme === "light"
          ? manager
          : await signedInPage(browser, service, { colorScheme });
      try {
        for (const [width, height] of [
          [1280, 800],
          [1024, 700],
        ]) {
          await page.setViewportSize({ width, height });
          await openStations(page, service, PRESIDENT);
          const agents = (
            await campaignApi(service, host, "GET", `${PRESIDENT}/agents`)
          ).body.agents;
          const busy = agents.find((a) => a.assigned_stations.length >= 2);
          if (width >= 1280) {
            await agentButton(page, busy).click();
          } else {
            await page.getByLabel("Select agent").selectOption(busy.id);
          }
          await saveBar(page).waitFor();
          await screenshot(
            page,
            `stations-president-${colorScheme}-${width}x${height}`,
          );
        }
      } finally {
        if (colorScheme === "dark") await page.context().close();
      }
    }
    await manager.page.setViewportSize({ width: 1280, height: 800 });
  });
});
