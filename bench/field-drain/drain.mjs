// Times the console's sync engine draining queued forms: once with every
// photo still on the device (one presigned upload per form, then batches of
// 25), once bare (photos already in storage: batches only). Each round starts
// from a reload of the submit screen, whose sync loop runs at once, and ends
// when the on-device outbox reads "synced" for every form of the round.
import { until } from "../../e2e/shared.mjs";
import { FakeHost, launchBrowser, openConsole, signIn, startService } from "../../e2e/browser/harness.mjs";
import { followTestConnectivity, queueForms, readOutbox } from "../../e2e/browser/outbox.mjs";

const FORMS = Number(process.argv[2] ?? 1000);
const PHOTO_BYTES = Number(process.argv[3] ?? 120_000);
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
    await until(
      `${prefix} drained`,
      async () => {
        const mine = (await readOutbox(page)).filter((record) => record.client_id.startsWith(`${prefix}-`));
        return mine.length === slice.length && mine.every((record) => record.status === "synced");
      },
      { limitMs: 15 * 60_000, intervalMs: 250 },
    );
    return (performance.now() - started) / 1000;
  }

  // Bare first, on other stations, so that neither round meets the other's conflicts.
  const bare = await round("bench-bare", posts.slice(FORMS, 2 * FORMS), false);
  const photos = await round("bench-photo", posts.slice(0, FORMS), true);
  const kb = Math.round(PHOTO_BYTES / 1024);
  console.log(`field drain, ${FORMS} queued forms (batches of 25), headless Chromium, local service`);
  console.log(`  bare (photos already stored):   ${bare.toFixed(1)} s   ${(FORMS / bare).toFixed(0)} forms/s`);
  console.log(`  with a ${kb} KB photo each:      ${photos.toFixed(1)} s   ${(FORMS / photos).toFixed(0)} forms/s`);
  console.log(`  photo upload cost: ${((photos - bare) * 1000 / FORMS).toFixed(1)} ms per form`);
} finally {
  await browser.close().catch(() => {});
  await service.stop();
}
