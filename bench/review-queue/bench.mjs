// Key-to-frame times of the review queue holding 10,000 results while a
// reviewer walks it with j/k, beside a bare list of the same rows walked the
// same way, in one headless Chromium run. Prints p50/p95/max per list.
import { figuresRow, openBenchPage } from "../console-page/page.mjs";

const dist = process.argv[2];
const COUNT = Number(process.argv[3] ?? 10_000);
const PRESSES = 300;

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

const { page, close } = await openBenchPage(dist);
try {
  const row = (name, values) => figuresRow(name, 34, "keys", values);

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
  await close();
}
