// How quickly the stations search box answers typing on the largest seeded
// register (the national race, about 6,500 stations), beside the same typing
// into a bare input on an empty page in the same browser. Each key's delay is
// the time from its keydown to the next frame drawn after it; long tasks are
// the main-thread stalls Chromium reports while typing. Every keystroke loads
// the register again: the service's answer times for the register (with the
// search) are printed beside those of the campaign record, read with it on
// every keystroke, as the reference. Prints figures only.
//
// Needs the e2e console build and the local service (scripts/test-e2e-browser.sh
// builds both). Run inside a private network namespace:
//   unshare -n bash -c 'ip link set lo up && node bench/console/stations-typing.mjs'
import { FakeHost, launchBrowser, openConsole, signIn, startService } from "../../e2e/browser/harness.mjs";

const TEXT = "Kibra Primary School";
const KEY_DELAY_MS = 40;

// Installed in the page: records keydown → next frame delays and long tasks.
function installProbe() {
  window.__typing = { delays: [], longTasks: [] };
  document.addEventListener(
    "keydown",
    () => {
      const start = performance.now();
      requestAnimationFrame(() => setTimeout(() => window.__typing.delays.push(performance.now() - start), 0));
    },
    true,
  );
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__typing.longTasks.push(entry.duration);
  }).observe({ type: "longtask" });
}

async function typeAndMeasure(page, input) {
  await page.evaluate(installProbe);
  await page.evaluate(() => performance.clearResourceTimings());
  await input.click();
  await page.keyboard.type(TEXT, { delay: KEY_DELAY_MS });
  await page.waitForTimeout(1500);
  const probe = await page.evaluate(() => window.__typing);
  return { ...probe, value: await input.inputValue() };
}

/** Request-to-last-byte times (ms) of the page's requests whose path matches `pattern`. */
async function answerTimes(page, pattern) {
  const entries = await page.evaluate(() =>
    performance.getEntriesByType("resource").map((e) => ({
      name: e.name,
      ms: e.responseEnd - e.requestStart,
    })),
  );
  return entries.filter((e) => pattern.test(new URL(e.name).pathname + new URL(e.name).search)).map((e) => e.ms);
}

function timesLine(name, times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (p) => sorted[Math.min(sorted.length - 1, Math.round(p * (sorted.length - 1)))] ?? 0;
  return [
    name.padEnd(34),
    String(sorted.length).padStart(5),
    at(0.5).toFixed(1).padStart(8),
    at(0.95).toFixed(1).padStart(8),
    (sorted.at(-1) ?? 0).toFixed(1).padStart(8),
  ].join(" ");
}

function summary(name, { delays, longTasks, value }) {
  const longest = longTasks.length ? Math.max(...longTasks) : 0;
  return [
    timesLine(name, delays),
    String(longTasks.length).padStart(6),
    longest.toFixed(0).padStart(8),
    value === TEXT ? "  yes" : `  NO (${JSON.stringify(value)})`,
  ].join(" ");
}

const service = await startService();
const browser = await launchBrowser();
try {
  const host = new FakeHost();
  const { page } = await openConsole(browser, host);
  // The screen's guided tour would cover the search box: mark it seen.
  await page.addInitScript(() =>
    localStorage.setItem("tallyvane:tour-done:stations:cmp-president-2027", new Date().toISOString()),
  );
  await page.goto(`${service.url}/`);
  await signIn(page, host);
  await page.goto(`${service.url}/#/campaigns/cmp-president-2027/stations`);
  await page.getByTestId("station-row").first().waitFor({ timeout: 60_000 });
  const rows = await page.evaluate(async () => {
    return document.querySelector('[data-testid="station-tile"] p:nth-child(2)')?.textContent;
  });
  const register = await typeAndMeasure(page, page.getByPlaceholder("Search stations..."));
  const searches = await answerTimes(page, /\/stations\?.*q=/);
  const campaignReads = await answerTimes(page, /\/campaigns\/cmp-president-2027$/);

  const reference = await browser.newPage();
  await reference.setContent("<input aria-label='reference'>");
  const bare = await typeAndMeasure(reference, reference.getByLabel("reference"));

  console.log(`typing ${JSON.stringify(TEXT)} with ${KEY_DELAY_MS} ms between keys; register shows ${rows} stations`);
  console.log(
    ["case".padEnd(34), "keys", "p50 ms", "p95 ms", "max ms", "long", "longest", " text kept"].join("  "),
  );
  console.log(summary("stations search (6,500 stations)", register));
  console.log(summary("reference: bare input", bare));
  console.log(["service answers".padEnd(34), "reqs", "p50 ms", "p95 ms", "max ms"].join("  "));
  console.log(timesLine("register searches (as typed)", searches));
  console.log(timesLine("reference: campaign record", campaignReads));
} finally {
  await browser.close().catch(() => {});
  await service.stop();
}
