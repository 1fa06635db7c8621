// Quitting right after the page stored something: however the application is
// ended, what the page wrote to local storage and IndexedDB just before is
// there after a restart. The storage check page reports the mark the previous
// start left in both and leaves a fresh one on every start.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { FIXTURES, pageReports, run, startDesktopSession, startHost, waitForWindows } from "./harness.mjs";

const STORAGE_PAGE = path.join(FIXTURES, "storage-page");

function report(host, name) {
  return pageReports(host).find((r) => r.name === name)?.value;
}

describe("quitting right after the page stored something", () => {
  let session;
  let host;

  /** Starts the host; resolves with what the page found and the mark it left. */
  async function start() {
    host = startHost(session, { assets: STORAGE_PAGE });
    await host.waitForLine(/CONSOLE LOG TV (written|failure) /);
    assert.equal(report(host, "failure"), undefined);
    return { found: report(host, "found"), written: report(host, "written") };
  }

  /** Ends the host at once with `quit`, starts it again and checks the mark survived. */
  async function quitAndRestart(quit) {
    const written = report(host, "written");
    await quit();
    assert.ok(await host.waitForExit(), "the host ended");
    const { found } = await start();
    assert.deepEqual(found, written);
  }

  before(async () => {
    // A window manager, so that closing the window works as on a desktop.
    session = await startDesktopSession({ windowManager: true });
    const { found, written } = await start();
    assert.deepEqual(found, { local: null, indexed: null });
    assert.match(written.local, /^local-/);
    assert.match(written.indexed, /^indexed-/);
  });

  after(async () => {
    await host?.stop();
    await session?.stop();
  });

  test("Control+Q", async () => {
    const [id] = await waitForWindows(session);
    await run(session, "xdotool", ["windowactivate", "--sync", id]);
    await quitAndRestart(() => run(session, "xdotool", ["key", "ctrl+q"]));
  });

  test("the application's quit action, as a desktop shell invokes it", async () => {
    await quitAndRestart(() =>
      run(session, "gdbus", [
        "call",
        "--session",
        "--dest=com.tallyvane.desktop",
        "--object-path=/com/tallyvane/desktop",
        "--method=org.gtk.Actions.Activate",
        "quit",
        "[]",
        "{}",
      ]),
    );
  });

  test("closing the window", async () => {
    const [id] = await waitForWindows(session);
    await run(session, "xdotool", ["windowactivate", "--sync", id]);
    await quitAndRestart(() => run(session, "xdotool", ["key", "alt+F4"]));
  });

  test("SIGTERM", async () => {
    await quitAndRestart(() => host.signal("SIGTERM"));
  });

  test("SIGINT", async () => {
    await quitAndRestart(() => host.signal("SIGINT"));
  });
});
