// The main flows walked with the keyboard alone: Tab (and Shift+Tab) to move,
// Enter and Space to act, Escape to close or go back, arrow keys inside a
// list box. Every element focus lands on must show it, and a menu or popover
// closed with Escape gives focus back to the control that opened it.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { answerApproval, codeFrom, deliverCallback, FakeHost, launchBrowser, openConsole, skipTours, startService } from "./harness.mjs";
import { until } from "../shared.mjs";
import { followTestConnectivity, setPageOnline } from "./outbox.mjs";

const PRESIDENT = "cmp-president-2027";
const KIBRA = "cmp-mp-kibra-by-election";
// A Tab walk that never reaches its target gives up after this many presses.
const MAX_PRESSES = 400;

/** What has focus now, and whether it shows a focus indicator (outline or ring). */
function focusState(target) {
  const el = document.activeElement;
  const describe = (node) =>
    node && node !== document.body
      ? `<${node.tagName.toLowerCase()} class="${node.getAttribute("class") ?? ""}"> ${(node.getAttribute("aria-label") ?? node.textContent ?? "").trim().slice(0, 60)}`
      : "nothing";
  if (!el || el === document.body) return { at: false, shown: true, what: "nothing" };
  const style = getComputedStyle(el);
  const outline = style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0;
  const ring = style.boxShadow !== "none";
  // A control drawn in SVG shows focus by thickening its shape's stroke.
  const stroke =
    el instanceof SVGElement &&
    [...el.querySelectorAll("polygon, path, rect, circle")].some(
      (shape) => parseFloat(getComputedStyle(shape).strokeWidth) >= 1.5,
    );
  return { at: target === el, shown: outline || ring || stroke, what: describe(el) };
}

/**
 * Presses Tab (or Shift+Tab) until `locator` has focus. Every element passed
 * on the way must show its focus; the unseen ones fail the walk by name.
 */
async function tabTo(page, locator, { back = false } = {}) {
  const target = locator.first();
  await target.waitFor();
  const unseen = [];
  const trail = [];
  for (let press = 0; press < MAX_PRESSES; press += 1) {
    await page.keyboard.press(back ? "Shift+Tab" : "Tab");
    const handle = await target.elementHandle();
    const state = await page.evaluate(focusState, handle);
    trail.push(state.what);
    if (!state.shown) unseen.push(state.what);
    if (state.at) {
      assert.deepEqual(unseen, [], "every focused element shows its focus");
      return;
    }
  }
  assert.fail(`Tab never reached ${target} within ${MAX_PRESSES} presses; last passed:\n${trail.slice(-50).join("\n")}`);
}

const campaignCard = (page, id) => page.locator(`[data-testid="workspace-campaign"][href*="/${id}"]`);

/** Whether `locator` holds the focus now. */
const focused = (locator) => locator.evaluate((el) => el === document.activeElement);

/** Opens a menu or popover from `trigger` with `key`, closes it with Escape; focus must come back. */
async function openAndEscape(page, trigger, opened, key = "Enter") {
  await tabTo(page, trigger);
  await page.keyboard.press(key);
  await opened.waitFor();
  await page.keyboard.press("Escape");
  await opened.waitFor({ state: "detached" });
  // The layer hands focus back as it unmounts, a moment after it leaves the page.
  await until("focus back on the control that opened it", () => focused(trigger), { limitMs: 10_000 });
}

/** A small JPEG drawn by the page's own encoder. */
async function formPhoto(page) {
  const base64 = await page.evaluate(async () => {
    const canvas = document.createElement("canvas");
    canvas.width = 320;
    canvas.height = 240;
    const g = canvas.getContext("2d");
    g.fillStyle = "#ddd";
    g.fillRect(0, 0, 320, 240);
    g.fillStyle = "#111";
    g.fillText("FORM 34A 412", 40, 120);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, "image/jpeg", 0.8));
    const bytes = new Uint8Array(await blob.arrayBuffer());
    return btoa(String.fromCharCode(...bytes));
  });
  return { name: "form.jpg", mimeType: "image/jpeg", buffer: Buffer.from(base64, "base64") };
}

describe("keyboard only", { timeout: 600_000 }, () => {
  let service;
  let browser;
  let page;
  let host;

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    host = new FakeHost();
    ({ page } = await openConsole(browser, host));
    page.setDefaultTimeout(60_000);
    await followTestConnectivity(page);
    await skipTours(page, [PRESIDENT, KIBRA]);
  });

  after(async () => {
    await browser?.close().catch(() => {});
    await service?.stop();
  });

  test("sign in, open a campaign, move between sections, drill down and back, menus, capture and queue a form, assign stations", async () => {
    await page.goto(`${service.url}/`);
    const nav = page.getByRole("navigation").first();

    // Sign in: the approval happens in the system browser, outside the console.
    await tabTo(page, page.getByRole("button", { name: "Sign in", exact: true }));
    await page.keyboard.press("Enter");
    const { location } = await answerApproval(page.context(), await host.nextOpenedUrl());
    await deliverCallback(page, codeFrom(location));

    // Open a campaign from the list.
    await tabTo(page, campaignCard(page, PRESIDENT));
    await page.keyboard.press("Enter");
    await page.getByText(/^Coverage: .* · Confidence: /).waitFor();

    // Between sections, then down the drilldown and back up with Escape.
    await tabTo(page, nav.getByRole("link", { name: "Results", exact: true }));
    await page.keyboard.press("Enter");
    const child = page.getByTestId("drilldown-children").getByRole("button", { name: /^Drill into / });
    await tabTo(page, child);
    await page.keyboard.press("Enter");
    await page.getByTestId("breadcrumb-current-county").waitFor();
    await page.keyboard.press("Escape");
    await page.getByTestId("breadcrumb-current-national").waitFor();

    // Menus and popovers give focus back when closed with Escape.
    await openAndEscape(page, page.getByRole("button", { name: "Toggle theme" }), page.getByRole("menu"));
    await openAndEscape(page, page.getByTestId("notifications-bell"), page.getByRole("dialog"), "Space");

    // Capture a form and queue it while offline.
    await tabTo(page, nav.getByRole("link", { name: "Submit Results", exact: true }), { back: true });
    await page.keyboard.press("Enter");
    await page.getByTestId("submit-form").waitFor();
    await setPageOnline(page, false);
    for (const testId of ["submit-agent", "submit-station"]) {
      const select = page.getByTestId(testId);
      await page.waitForFunction((el) => el.options.length > 1, await select.elementHandle());
      await tabTo(page, select);
      await page.keyboard.press("ArrowDown");
      assert.notEqual(await select.inputValue(), "", `${testId} chosen from the keyboard`);
    }
    // Listen before walking to the button: the browser starts handing file
    // choosers to the test only once a listener exists, and a press that comes
    // first opens a chooser nobody sees.
    const choosing = page.waitForEvent("filechooser");
    await tabTo(page, page.getByTestId("photo-upload-choose"));
    await page.keyboard.press("Enter");
    const chooser = await choosing;
    await chooser.setFiles(await formPhoto(page));
    await page.getByTestId("photo-upload-offline").waitFor();
    const votes = page.locator('[data-testid^="vote-input-"]:not([data-testid="vote-input-rejected"])').first();
    await tabTo(page, votes);
    await page.keyboard.type("412");
    await tabTo(page, page.getByRole("button", { name: "Save offline - sync later" }));
    await page.keyboard.press("Enter");
    await page.getByTestId("submit-queued").waitFor();
    await setPageOnline(page, true);

    // Back to the list, into another campaign, and assign a station to an agent.
    await tabTo(page, page.getByRole("link", { name: "All campaigns", exact: true }));
    await page.keyboard.press("Enter");
    await tabTo(page, campaignCard(page, KIBRA));
    await page.keyboard.press("Enter");
    await tabTo(page, nav.getByRole("link", { name: "Stations", exact: true }));
    await page.keyboard.press("Enter");
    await page.getByTestId("station-row").first().waitFor();
    await tabTo(page, page.getByRole("region", { name: "Polling stations table" }));
    await tabTo(page, page.getByRole("button", { name: /, 0 stations assigned$/ }), { back: true });
    await page.keyboard.press("Enter");
    const saveBar = page.getByTestId("stations-save-bar");
    await saveBar.getByText(/^0 stations for /).waitFor();
    const free = page.locator('input[type="checkbox"][aria-label^="Assign "]:not(:checked):not(:disabled)');
    await tabTo(page, free);
    await page.keyboard.press("Space");
    await saveBar.getByText(/^1 stations for /).waitFor();
    const put = page.waitForResponse((r) => r.request().method() === "PUT");
    await tabTo(page, page.getByRole("button", { name: "Save assignment" }));
    await page.keyboard.press("Enter");
    assert.equal((await put).status(), 200);
  });

  test("review a result: pick it from the queue, zoom its photo, open and close the confirmation, decline it", async () => {
    const nav = page.getByRole("navigation").first();
    await tabTo(page, page.getByRole("link", { name: "All campaigns", exact: true }));
    await page.keyboard.press("Enter");
    await tabTo(page, campaignCard(page, PRESIDENT));
    await page.keyboard.press("Enter");
    await tabTo(page, nav.getByRole("link", { name: /^Results Review/ }));
    await page.keyboard.press("Enter");
    const pane = page.getByTestId("reviewer-pane");
    await pane.getByText("Reviewing as").waitFor();

    const second = page.getByRole("list", { name: "Review queue" }).getByRole("button").nth(1);
    await tabTo(page, second);
    await page.keyboard.press("Enter");
    await until("the chosen result marked current", async () => (await second.getAttribute("aria-current")) === "true", {
      limitMs: 10_000,
    });
    await pane.getByText("Reviewing as").waitFor();

    // The photo zooms and resets from its frame's keys.
    await page.getByTestId("photo-image").waitFor();
    await page.getByTestId("photo-zoom-in").and(page.locator(":enabled")).waitFor();
    await tabTo(page, page.getByTestId("photo-viewer-frame"));
    await page.keyboard.press("+");
    await page.getByTestId("photo-zoom-level").getByText("150%").waitFor();
    await page.keyboard.press("0");
    await page.getByTestId("photo-zoom-level").getByText("100%").waitFor();

    // The confirmation takes the focus to its box and gives it back to Accept on Escape.
    const accept = page.getByRole("button", { name: "Accept" });
    await tabTo(page, accept);
    await page.keyboard.press("Enter");
    const dialog = page.getByTestId("review-confirm-dialog");
    await dialog.waitFor();
    await until("the confirmation box has the focus", () => focused(dialog.getByRole("checkbox")), { limitMs: 10_000 });
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await until("focus back on Accept", () => focused(accept), { limitMs: 10_000 });

    await tabTo(page, page.getByRole("button", { name: "Decline" }), { back: true });
    await page.keyboard.press("Enter");
    const reason = page.getByPlaceholder("Why decline? (e.g. blurry, torn)");
    await reason.waitFor();
    if (!(await focused(reason))) await tabTo(page, reason);
    await page.keyboard.type("Totals smudged beyond reading");
    // Once declined, the result leaves the queue and the next one opens.
    const declined = new URL(page.url().replace("#", "")).searchParams.get("result");
    const decision = page.waitForResponse((r) => r.url().endsWith(`/api/ocr/results/${declined}/reject`));
    await tabTo(page, page.getByRole("button", { name: "Decline" }).last());
    await page.keyboard.press("Enter");
    assert.equal((await decision).status(), 200);
    await until("the next result opened", () => !page.url().includes(`result=${declined}`), { limitMs: 20_000 });
  });
});
