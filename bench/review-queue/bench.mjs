// Key-to-frame times of the review queue holding 10,000 results while a
// reviewer walks it with j/k, beside a bare list of the same rows walked the
// same way, in one headless Chromium run. Prints p50/p95/max per list.
import http from "node:http";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { launchBrowser } from "../../e2e/browser/harness.mjs";

const dist = process.argv[2];
const COUNT = Number(process.argv[3] ?? 10_000);
const PRESSES = 300;
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };

const server = http.createServer(async (request, response) => {
  const name = new URL(request.url, "http://x").pathname;
  const file = path.join(dist, name === "/" ? "index.html" : path.normalize(name).replace(/^(\.\.[/\\])+/, ""));
  try {
    const body = await readFile(file);
    response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] ?? "application/octet-stream" });
    response.end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const url = `http://127.0.0.1:${server.address().port}/`;

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

/** j down PRESSES rows, then k back up half of them, a key every 30 ms. */
async function walk(page) {
  await page.evaluate(() => window.benchKeys.start());
  for (let i = 0; i < PRESSES; i++) {
    await page.keyboard.press("j");
    await page.waitForTimeout(30);
  }
  for (let i = 0; i < PRESSES / 2; i++) {
    await page.keyboard.press("k");
    await page.waitForTimeout(30);
  }
  await page.waitForTimeout(200);
  return page.evaluate(() => window.benchKeys.stop());
}

const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.setDefaultTimeout(60_000);
  await page.goto(url);
  const row = (name, values) =>
    `${name.padEnd(34)} keys ${String(values.length).padStart(4)}   p50 ${percentile(values, 50)
      .toFixed(1)
      .padStart(6)} ms   p95 ${percentile(values, 95).toFixed(1).padStart(6)} ms   max ${Math.max(...values)
      .toFixed(1)
      .padStart(6)} ms`;

  await page.evaluate((count) => window.benchMount(count), COUNT);
  await page.getByTestId("queue-row").first().waitFor();
  await page.waitForTimeout(300);
  const queue = await walk(page);

  await page.evaluate((count) => window.benchBare(count), COUNT);
  await page.waitForTimeout(300);
  const bare = await walk(page);

  console.log(`review queue: ${COUNT.toLocaleString("en")} results, ${PRESSES} j then ${PRESSES / 2} k, key to next drawn frame (headless Chromium)`);
  console.log(row("review queue (virtualised)", queue));
  console.log(row("reference: bare list, class moved", bare));
} finally {
  await browser.close().catch(() => {});
  server.close();
}
