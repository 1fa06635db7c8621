// What the console-page benches share: the built page served from a local
// port, opened in headless Chromium, and the figures printed as one row.
import http from "node:http";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { launchBrowser } from "../../e2e/browser/harness.mjs";

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };

/** Serves the built page in `dist` and opens it; `close` ends both. */
export async function openBenchPage(dist) {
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
  let browser;
  const close = async () => {
    await browser?.close().catch(() => {});
    server.close();
  };
  try {
    browser = await launchBrowser();
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    page.setDefaultTimeout(60_000);
    await page.goto(url);
    return { page, close };
  } catch (error) {
    await close();
    throw error;
  }
}

export const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

/** One printed row: the name, how many values (of `unit`), and their p50, p95 and max in ms. */
export const figuresRow = (name, nameWidth, unit, values) =>
  `${name.padEnd(nameWidth)} ${unit} ${String(values.length).padStart(4)}   p50 ${percentile(values, 50)
    .toFixed(1)
    .padStart(6)} ms   p95 ${percentile(values, 95).toFixed(1).padStart(6)} ms   max ${Math.max(...values)
    .toFixed(1)
    .padStart(6)} ms`;
