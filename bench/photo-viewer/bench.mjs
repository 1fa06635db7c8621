// Frame times while a reviewer zooms and pans a results-form photo: a ~12 MP
// JPEG beside a small one, the same sequence on each, in one headless
// Chromium run. Prints p50/p95/max of the frame intervals during the sequence.
import http from "node:http";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { launchBrowser } from "../../e2e/browser/harness.mjs";

const dist = process.argv[2];
const ROUNDS = Number(process.argv[3] ?? 3);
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

async function sequence(page) {
  const frame = page.getByTestId("photo-viewer-frame");
  const box = await frame.boundingBox();
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;
  for (let step = 0; step < 10; step++) {
    await page.getByTestId("photo-zoom-in").click();
    await page.waitForTimeout(150);
  }
  for (let round = 0; round < ROUNDS; round++) {
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    for (let i = 1; i <= 60; i++) {
      const angle = (i / 60) * 2 * Math.PI;
      await page.mouse.move(cx + 250 * Math.sin(angle), cy + 150 * (1 - Math.cos(angle)));
    }
    await page.mouse.up();
  }
  await frame.focus();
  for (let step = 0; step < 10; step++) {
    await page.keyboard.press("-");
    await page.waitForTimeout(150);
  }
  await page.keyboard.down("Control");
  for (let step = 0; step < 6; step++) {
    await page.mouse.wheel(0, -100);
    await page.waitForTimeout(60);
  }
  await page.keyboard.up("Control");
}

async function measure(page, width, height) {
  const src = await page.evaluate(([w, h]) => window.benchPhoto(w, h), [width, height]);
  await page.evaluate((address) => window.benchMount(address), src);
  await page.getByTestId("photo-image").waitFor();
  await page.getByTestId("photo-loading").waitFor({ state: "detached" });
  await page.waitForTimeout(300);
  await page.evaluate(() => window.benchFrames.start());
  await sequence(page);
  return page.evaluate(() => window.benchFrames.stop());
}

const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.setDefaultTimeout(60_000);
  await page.goto(url);
  const row = (name, values) =>
    `${name.padEnd(26)} frames ${String(values.length).padStart(4)}   p50 ${percentile(values, 50)
      .toFixed(1)
      .padStart(6)} ms   p95 ${percentile(values, 95).toFixed(1).padStart(6)} ms   max ${Math.max(...values)
      .toFixed(1)
      .padStart(6)} ms`;
  const large = await measure(page, 4000, 3000);
  const small = await measure(page, 800, 600);
  console.log("photo viewer: zoom 100%->600%, three circular pans, zoom out, Ctrl+wheel (headless Chromium)");
  console.log(row("12 MP JPEG (4000x3000)", large));
  console.log(row("reference: 800x600 JPEG", small));
} finally {
  await browser.close().catch(() => {});
  server.close();
}
