// Times the console's sync engine draining queued forms: once with every
// photo still on the device (one presigned upload per form, then batches of
// 25), once bare (photos already in storage: batches only). Each round starts
// from a reload of the submit screen, whose sync loop runs at once, and ends
// when the on-device outbox reads "synced" for every form of the round.
import { loadavg } from "node:os";
import { FakeHost, launchBrowser, openConsole, signIn, startService } from "../../e2e/browser/harness.mjs";
import { followTestConnectivity, queueForms, readOutbox } from "../../e2e/browser/outbox.mjs";

const loadBefore = loadavg().map((value) => value.toFixed(2)).join(" ");
const FORMS = Number(process.argv[2] ?? 1000);
const PHOTO_BYTES = Number(process.argv[3] ?? 120_000);
// A round that has not drained by then is reported with how far it got.
const LIMIT_S = Number(process.env.TV_DRAIN_LIMIT_S ?? 900);
const CAMPAIGN = "cmp-president-2027";

const service = await startService();
const browser = await launchBrowser();
try {
  const host = new FakeHost();
  const { page } = await openConsole(browser, host);
  page.setDefaultTimeout(60_000);
  await followTestConnectivity(page);
  await page.goto(`${service.url}/`);
  await signIn(page, host);
  const answer = await fetch(`${service.url}/api/tallyvane/campaigns/${CAMPAIGN}/assignments`, {
    headers: { Authorization: `Bearer ${host.stored.access_token}` },
  });
  const posts = (await answer.json()).assignments;
  if (posts.length < 2 * FORMS) throw new Error(`only ${posts.length} assignments for ${FORMS} forms a round`);
  // The first race's candidates: the service counts nothing else.
  const read = async (path) =>
    (
      await fetch(`${service.url}/api/tallyvane/campaigns/${CAMPAIGN}${path}`, {
        headers: { Authorization: `Bearer ${host.stored.access_token}` },
      })
    ).json();
  const [race] = (await read("/races")).races;
  const candidates = (await read(`/races/${race.id}/candidates`)).candidates.map((c) => c.name);

  /**
   * Queues the forms, reloads the submit screen and waits until all are
   * synced or the time limit passes; gives the seconds taken, how many were
   * synced and the counts by status (what stands in the way when unfinished).
   */
  async function round(prefix, slice, withPhoto) {
    await page.goto(`${service.url}/#/campaigns/${CAMPAIGN}/dashboard`);
    await queueForms(page, CAMPAIGN, slice, {
      prefix,
      candidates,
      withPhoto: () => withPhoto,
      photoBytes: PHOTO_BYTES,
    });
    const started = performance.now();
    await page.goto(`${service.url}/#/campaigns/${CAMPAIGN}/submit`);
    await page.reload();
    const limit = started + LIMIT_S * 1000;
    let statuses = {};
    for (;;) {
      const mine = (await readOutbox(page)).filter((record) => record.client_id.startsWith(`${prefix}-`));
      statuses = {};
      for (const record of mine) statuses[record.status] = (statuses[record.status] ?? 0) + 1;
      const synced = statuses.synced ?? 0;
      if (synced === slice.length || performance.now() > limit) {
        return { seconds: (performance.now() - started) / 1000, synced, statuses };
      }
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
  }

  const kb = Math.round(PHOTO_BYTES / 1024);
  const line = (name, { seconds, synced, statuses }) => {
    const rate = synced / seconds;
    const unfinished =
      synced === FORMS
        ? ""
        : `   NOT FINISHED: ${synced} of ${FORMS} synced (${Object.entries(statuses)
            .map(([status, count]) => `${status} ${count}`)
            .join(", ")})`;
    console.log(`  ${name.padEnd(32)}${seconds.toFixed(1).padStart(7)} s ${rate.toFixed(1).padStart(7)} forms/s${unfinished}`);
    return rate;
  };
  // Bare first, on other stations, so that neither round meets the other's conflicts.
  const bare = await round("bench-bare", posts.slice(FORMS, 2 * FORMS), false);
  const photos = await round("bench-photo", posts.slice(0, FORMS), true);
  console.log(`field drain, ${FORMS} queued forms (batches of 25), headless Chromium, local service`);
  const bareRate = line("bare (photos already stored)", bare);
  const photoRate = line(`with a ${kb} KB photo each`, photos);
  console.log(`  photo upload cost: ${((1 / photoRate - 1 / bareRate) * 1000).toFixed(1)} ms per form`);
  // Compared by rate, so that an unfinished round still gives a figure.
  const ratio = bareRate / photoRate;
  console.log(`  with photos / bare (time per form): ${ratio.toFixed(2)}   goal at most 1.20: ${ratio <= 1.2 ? "met" : "NOT MET"}`);
  console.log(`  load average ${loadBefore} at the start, ${loadavg().map((value) => value.toFixed(2)).join(" ")} at the end`);
} finally {
  await browser.close().catch(() => {});
  await service.stop();
}
