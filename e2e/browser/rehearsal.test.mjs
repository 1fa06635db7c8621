// One console in a rehearsed counting day: while `tallyvane-local rehearse`
// plays a short day in the presidential campaign, a console signed in as the
// field agent captures a form offline and one online, under a fault switch
// that fails presigns, photo uploads, direct submissions and sync batches.
// The forms the console sent (read off its own requests) go to the
// rehearsal, whose audit checks them with the day's own: each stored once
// with the figures sent, counted at its station, summed into every tally.
// Meanwhile a staff console watches the dashboard's totals move live.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtemp, rename, rm, writeFile } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { until, waitForExit, stopProcess } from "../shared.mjs";
import {
  FakeHost,
  campaignApi,
  describePage,
  launchBrowser,
  openConsole,
  screenshot,
  serviceBinary,
  signIn,
  skipTours,
  startService,
} from "./harness.mjs";
import { followTestConnectivity, readOutbox, setPageOnline } from "./outbox.mjs";
import { fillForm, noiseJpeg, photoSettled, saveForm } from "./submitForm.mjs";

const CAMPAIGN = "cmp-president-2027";
const AGENT = "agent@tallyvane.test";
// The rehearsal's own requests count towards every EVERY too, so the console
// meets these at about those rates.
const FAULTS = [
  "--fault", "presign=5xx,drop@4",
  "--fault", "storage-put=5xx@4",
  "--fault", "submit=drop@3",
  "--fault", "sync=5xx,drop@3",
  "--fault-delay-ms", "300",
];
// A short day: thirty stations over twelve counting hours played in about 30 s.
const DAY = ["--stations", "30", "--speed", "1500", "--workers", "2", "--seed", "7", "--quiet"];

let service;
let browser;
let field;
let staff;
let folder;
let rehearsal;
let rehearsalOutput = "";

before(async () => {
  service = await startService({ extraArgs: FAULTS });
  browser = await launchBrowser();
  folder = await mkdtemp(path.join(os.tmpdir(), "tv-rehearsal-"));

  const agentHost = new FakeHost();
  field = { host: agentHost, ...(await openConsole(browser, agentHost)) };
  field.page.setDefaultTimeout(30_000);
  await followTestConnectivity(field.page);
  await skipTours(field.page, [CAMPAIGN]);
  await field.page.goto(`${service.url}/`);
  await signIn(field.page, agentHost, { button: `Approve as ${AGENT}` });

  const staffHost = new FakeHost();
  staff = { host: staffHost, ...(await openConsole(browser, staffHost)) };
  await skipTours(staff.page, [CAMPAIGN]);
  await staff.page.goto(`${service.url}/`);
  await signIn(staff.page, staffHost);
});

after(async () => {
  if (rehearsal) await stopProcess(rehearsal);
  await browser?.close().catch(() => {});
  await service?.stop();
  if (folder) await rm(folder, { recursive: true, force: true });
});

/** The staff dashboard's "Total Submissions" figure. */
async function shownTotal() {
  const tiles = await staff.page.locator('[data-tour="dashboard-kpis"]').innerText();
  const figure = /Total Submissions\s*([\d,]+)/i.exec(tiles);
  return figure ? Number(figure[1].replaceAll(",", "")) : null;
}

/** The staff sidebar's review badge: open conflicts and unresolved alerts (capped at "99+"). */
function shownReviewCount() {
  return staff.page.getByTestId("nav-badge-review").first().innerText();
}

/** Starts the day; resolves once it has read where the campaign stands. */
async function startRehearsal(otherForms) {
  rehearsal = spawn(
    serviceBinary(),
    ["rehearse", "--url", service.url, "--campaign", CAMPAIGN, ...DAY, "--other-forms", otherForms],
    { stdio: ["ignore", "pipe", "pipe"] },
  );
  rehearsal.stdout.on("data", (chunk) => (rehearsalOutput += chunk));
  rehearsal.stderr.on("data", (chunk) => (rehearsalOutput += chunk));
  await until("the rehearsed day under way", () => rehearsalOutput.includes("Rehearsing a counting day"), {
    limitMs: 60_000,
  });
}

test("a console capturing offline and online under faults passes the rehearsed day's audit", async () => {
  const { page, context } = field;
  const api = (method, tail) => campaignApi(service, field.host, method, `${CAMPAIGN}${tail}`);
  const { body: team } = await api("GET", "/agents");
  const own = team.agents.find((agent) => agent.email === AGENT);
  assert.ok(own, "the signed-in account is one of the campaign's agents");
  const { body: held } = await api("GET", "/assignments");
  const stations = held.assignments.filter((a) => a.agent_id === own.id).map((a) => a.station_id);
  assert.ok(stations.length >= 2, `the agent holds two stations (${stations})`);

  // Every form the console sends, read off its own requests: direct and in sync batches.
  const sent = new Map();
  page.on("request", (request) => {
    if (request.method() !== "POST") return;
    const tail = new URL(request.url()).pathname.split(`/campaigns/${CAMPAIGN}/`)[1];
    if (tail !== "submissions" && tail !== "submissions/sync") return;
    const body = request.postDataJSON();
    for (const entry of tail === "submissions" ? [body] : body.submissions) {
      if (!sent.has(entry.client_id)) sent.set(entry.client_id, entry);
    }
  });

  await staff.page.goto(`${service.url}/#/campaigns/${CAMPAIGN}/dashboard`);
  const shownAtStart = await until("the staff dashboard's total", shownTotal);
  const reviewAtStart = await shownReviewCount();
  const otherForms = path.join(folder, "console-forms.json");
  await startRehearsal(otherForms);

  /** Fills the form at `station` with a fresh photo, which ends `photoState` ("offline" or "done"). */
  const capture = async (station, votes, photoState) => {
    const buffer = await noiseJpeg(page, 400, 0.8);
    await fillForm(page, { agent: own.id, station, votes, photo: { name: `${station}.jpg`, mimeType: "image/jpeg", buffer } });
    await photoSettled(page, photoState);
  };

  try {
    // Offline: the form waits on the device with its photo.
    await page.goto(`${service.url}/#/campaigns/${CAMPAIGN}/submit`);
    // The screen and its agents load first; then the connection goes.
    await until("the agents in the form", async () => (await page.getByTestId("submit-agent").locator("option").count()) > 1);
    await context.setOffline(true);
    await setPageOnline(page, false);
    await capture(stations[0], "121", "offline");
    await saveForm(page, "Save offline - sync later");
    await page.getByTestId("submit-queued").waitFor();

    // Online again: the queue drains while the next form goes straight out.
    await context.setOffline(false);
    await setPageOnline(page, true);
    await page.getByTestId("submit-another-queued").click();
    await capture(stations[1], "97", "done");
    await saveForm(page);
    // A dropped answer sends the form to the queue instead; either way it is on its way.
    await page.getByTestId("submit-success").or(page.getByTestId("submit-queued")).waitFor();
    await until(
      "the console's queue drained",
      async () => {
        const queue = await readOutbox(page);
        if (queue.every((record) => record.status === "synced")) return true;
        const retry = page.getByTestId("sync-status-retry");
        if ((await retry.count()) > 0 && (await retry.isEnabled())) await retry.click();
        return false;
      },
      { limitMs: 240_000, intervalMs: 500 },
    );
    await screenshot(page, "rehearsal-console-sent");
  } catch (error) {
    await describePage(page, "rehearsal field console");
    throw error;
  }

  // Two forms captured, two client ids sent (however often each went out).
  const forms = [...sent.values()];
  assert.equal(forms.length, 2, JSON.stringify(forms));
  const written = `${otherForms}.part`;
  await writeFile(
    written,
    JSON.stringify(
      forms.map(({ client_id, agent_id, station_id, form_data, photo_url }) => ({
        client_id,
        agent_id,
        station_id,
        form_data,
        photo_url: photo_url ?? null,
      })),
    ),
  );
  await rename(written, otherForms);

  assert.ok(await waitForExit(rehearsal, 300_000), `the rehearsal ended:\n${rehearsalOutput}`);
  assert.equal(rehearsal.exitCode, 0, rehearsalOutput);
  assert.match(rehearsalOutput, /from another client\s+2 /);
  assert.match(rehearsalOutput, /PASSED: the service holds what was sent/);

  // The staff console followed the day without a reload, up to the service's own figures:
  // the dashboard's total and the review badge every screen shows.
  const { body: dashboard } = await campaignApi(service, staff.host, "GET", `${CAMPAIGN}/dashboard`);
  const total = dashboard.submissions.total;
  assert.ok(total > shownAtStart, `the day added forms (${shownAtStart} → ${total})`);
  await until("the staff dashboard at the service's total", async () => (await shownTotal()) === total, {
    limitMs: 30_000,
  });
  const review = dashboard.pending_conflicts + dashboard.alert_summary.unresolved;
  const reviewText = review > 99 ? "99+" : String(review);
  await until("the review badge at the service's count", async () => (await shownReviewCount()) === reviewText, {
    limitMs: 30_000,
  });
  assert.notEqual(reviewText, reviewAtStart, "the day's conflicts and alerts reached the badge");
  await screenshot(staff.page, "rehearsal-staff-dashboard");
});
