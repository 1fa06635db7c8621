// Pushes a few hundred whole snapshots into the dashboard's event stream and
// measures, in the page, the time from a snapshot's arrival to the first
// frame painted after the dashboard has drawn it. The reference is the bare
// frame time (arrival of nothing to the next painted frame) in the same page.
import { loadavg } from "node:os";
import path from "node:path";
import { FakeHost, launchBrowser, openConsole, signIn, startService } from "../../e2e/browser/harness.mjs";

const loadBefore = loadavg().map((value) => value.toFixed(2)).join(" ");
const SNAPSHOTS = Number(process.argv[2] ?? 300);
// --profile: also records a CPU profile of the pushes and lists the functions
// with the most self time. To read their names, serve an unminified build:
//   (cd console && TV_PROFILE=e2e npx vite build --outDir dist-profile --minify false)
//   TV_BENCH_CONSOLE="$PWD/console/dist-profile" bench/dashboard-repaint/run.sh 300 --profile
const PROFILE = process.argv.includes("--profile");
const CAMPAIGN = "cmp-president-2027";
const CANDIDATES = ["Amani", "Baraka", "Chege", "Dalia", "Eshe", "Faraji", "Gathoni", "Halima"];

function snapshot(round) {
  const counties = [];
  for (let id = 1; id <= 47; id++) {
    const votes = {};
    let total = 0;
    CANDIDATES.forEach((name, index) => {
      votes[name] = 1000 * (index + 1) + ((id * 7919 + round * (index + 3) * 131) % 5000);
      total += votes[name];
    });
    votes.spoilt_ballots = round % 50;
    counties.push({
      id: `bench-${id}`,
      campaign_id: CAMPAIGN,
      level: "county",
      area_id: id,
      area_name: `County ${id}`,
      candidate_votes: votes,
      total_votes: total,
      registered_voters: total * 2,
      turnout_pct: 50,
      stations_reported: 40 + ((round + id) % 60),
      stations_total: 140,
      updated_at: new Date().toISOString(),
    });
  }
  return {
    submissions: { total: 4000 + round, synced: 3990 + round },
    agents: { total: 900, active: 600, deployed: 200 },
    progress: { stations_reported: 4000 + round, stations_total: 6580 },
    pending_conflicts: 12 + (round % 3),
    county_tallies: counties,
    recent_alerts: [],
    alert_summary: { total: 40, unresolved: 9, critical: 2 },
  };
}

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

/** The functions with the most self time in a CPU profile, with their source. */
function printProfile(profile) {
  const interval = (profile.endTime - profile.startTime) / 1000 / profile.samples.length;
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const self = new Map();
  for (const id of profile.samples) {
    const { functionName, url, lineNumber } = byId.get(id).callFrame;
    const name = `${functionName || "(anonymous)"} ${url.replace(/^.*\//, "")}:${lineNumber + 1}`;
    self.set(name, (self.get(name) ?? 0) + interval);
  }
  const total = profile.samples.length * interval;
  console.log(`CPU profile of the pushes: ${total.toFixed(0)} ms sampled; most self time:`);
  for (const [name, ms] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)) {
    console.log(`  ${ms.toFixed(0).padStart(6)} ms  ${name}`);
  }
}

const service = await startService(
  process.env.TV_BENCH_CONSOLE ? { consoleDir: path.resolve(process.env.TV_BENCH_CONSOLE) } : {},
);
const browser = await launchBrowser();
try {
  const host = new FakeHost();
  const { page } = await openConsole(browser, host);
  page.setDefaultTimeout(30_000);
  // Every event stream the page opens is recorded so that the bench can push into it.
  await page.addInitScript(() => {
    const Real = window.EventSource;
    window.__benchStreams = [];
    window.EventSource = class extends Real {
      constructor(...args) {
        super(...args);
        window.__benchStreams.push(this);
      }
    };
    const nextPaint = () =>
      new Promise((resolve) =>
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => resolve();
          channel.port2.postMessage(0);
        }),
      );
    window.__benchFrame = async () => {
      const start = performance.now();
      await nextPaint();
      return performance.now() - start;
    };
    window.__benchPush = async (payload) => {
      const main = document.querySelector("main") ?? document.body;
      const drawn = new Promise((resolve) => {
        const observer = new MutationObserver(() => {
          observer.disconnect();
          resolve();
        });
        observer.observe(main, { subtree: true, childList: true, characterData: true, attributes: true });
      });
      const data = JSON.stringify({ type: "snapshot", payload });
      const start = performance.now();
      for (const stream of window.__benchStreams) {
        if (stream.readyState !== 2) stream.dispatchEvent(new MessageEvent("message", { data }));
      }
      await drawn;
      await nextPaint();
      return performance.now() - start;
    };
  });
  await page.goto(`${service.url}/`);
  await signIn(page, host);
  await page.goto(`${service.url}/#/campaigns/${CAMPAIGN}/dashboard`);
  await page.getByText("Stations Reported").waitFor();

  const cdp = PROFILE ? await page.context().newCDPSession(page) : null;
  if (cdp) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 100 });
    await cdp.send("Profiler.start");
  }
  const pushed = [];
  const frames = [];
  for (let round = 1; round <= SNAPSHOTS; round++) {
    pushed.push(await page.evaluate((payload) => window.__benchPush(payload), snapshot(round)));
    frames.push(await page.evaluate(() => window.__benchFrame()));
  }
  if (cdp) printProfile((await cdp.send("Profiler.stop")).profile);
  const row = (name, values) =>
    `${name.padEnd(34)} p50 ${percentile(values, 50).toFixed(1).padStart(6)} ms   p95 ${percentile(values, 95)
      .toFixed(1)
      .padStart(6)} ms`;
  console.log(`dashboard repaint, ${SNAPSHOTS} snapshots of 47 counties x 8 candidates (headless Chromium)`);
  console.log(row("snapshot arrival -> painted frame", pushed));
  console.log(row("reference: bare next frame", frames));
  const ratio = percentile(pushed, 95) / percentile(frames, 95);
  console.log(`p95 repaint / p95 bare frame: ${ratio.toFixed(2)}   goal at most 1.20: ${ratio <= 1.2 ? "met" : "NOT MET"}`);
  console.log(`load average ${loadBefore} at the start, ${loadavg().map((value) => value.toFixed(2)).join(" ")} at the end`);
} finally {
  await browser.close().catch(() => {});
  await service.stop();
}
