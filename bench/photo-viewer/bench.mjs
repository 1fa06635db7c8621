// Frame times while a reviewer zooms and pans a results-form photo: a ~12 MP
// JPEG beside a small one, the same sequence on each, in one headless
// Chromium run. Prints p50/p95/max of the frame intervals during the sequence.
import { figuresRow, openBenchPage } from "../console-page/page.mjs";

const dist = process.argv[2];
const ROUNDS = Number(process.argv[3] ?? 3);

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

const { page, close } = await openBenchPage(dist);
try {
  const row = (name, values) => figuresRow(name, 26, "frames", values);
  const large = await measure(page, 4000, 3000);
  const small = await measure(page, 800, 600);
  console.log("photo viewer: zoom 100%->600%, three circular pans, zoom out, Ctrl+wheel (headless Chromium)");
  console.log(row("12 MP JPEG (4000x3000)", large));
  console.log(row("reference: 800x600 JPEG", small));
} finally {
  await close();
}
