// The real host under Xvfb with a private D-Bus session and keyring: its one
// window, the page bridge (session commands, link rule, refusals), the
// single-instance rule with the tallyvane:// callback relay, and page storage
// that outlives a restart.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import {
  FIXTURES,
  ROOT,
  activeWindow,
  findWindows,
  hostBinary,
  minimumSize,
  pageReports,
  readText,
  registerUrlHandler,
  run,
  runHost,
  screenshot,
  startDesktopSession,
  startHost,
  waitForWindows,
  windowGeometry,
  windowState,
} from "./harness.mjs";
import { until } from "../shared.mjs";

const BRIDGE_PAGE = path.join(FIXTURES, "bridge-page");

function report(host, name) {
  return pageReports(host).find((r) => r.name === name)?.value;
}

describe("host with the bridge check page", () => {
  let session;
  let host;
  let opened;

  before(async () => {
    session = await startDesktopSession();
    opened = path.join(session.home, "opened-urls.txt");
    await registerUrlHandler(session, {
      name: "stand-in-browser",
      schemes: ["http", "https"],
      command: `${path.join(FIXTURES, "record-url.sh")} ${opened} %u`,
    });
    host = startHost(session, { assets: BRIDGE_PAGE });
    await host.waitForLine(/CONSOLE LOG TV ready/);
  });

  after(async () => {
    await host?.stop();
    await session?.stop();
  });

  test("opens one window titled Tallyvane at 1280x800 that cannot shrink below 1024x700", async () => {
    const windows = await waitForWindows(session);
    assert.equal(windows.length, 1);
    const [id] = windows;
    assert.deepEqual(await minimumSize(session, id), { width: 1024, height: 700 });
    const geometry = await windowGeometry(session, id);
    assert.equal(geometry.width, 1280);
    assert.equal(geometry.height, 800);
    const inner = report(host, "window");
    assert.equal(inner.width, 1280);
    assert.equal(inner.height, 800);
    assert.equal(inner.origin, "app://localhost");

    // Asked for 800x600, the window settles at its minimum and so does the
    // page. (Xvfb has no window manager to honour the size hints, so the
    // request lands first and GTK restores the minimum afterwards.)
    await run(session, "xdotool", ["windowsize", id, "800", "600"]);
    await until("the window to settle at 1024x700", async () => {
      const g = await windowGeometry(session, id);
      return g.width === 1024 && g.height === 700;
    });
    await host.waitForLine(/CONSOLE LOG TV resize \{"width":1024,"height":700\}/);
    await run(session, "xdotool", ["windowsize", id, "1280", "800"]);
    await until("the window to grow back", async () => (await windowGeometry(session, id)).width === 1280);
  });

  test("runs the session commands through the bridge", () => {
    const session = {
      access_token: 'acc "quoted" \\ back',
      refresh_token: "réfresh ✓ 日本",
      expires_at: -5,
      session_id: "sess-1",
    };
    assert.deepEqual(report(host, "load-empty"), { ok: true, value: null });
    assert.deepEqual(report(host, "save"), { ok: true, value: null });
    assert.deepEqual(report(host, "load-saved"), { ok: true, value: session });
    const fractional = report(host, "save-fractional");
    assert.equal(fractional.ok, false);
    assert.match(fractional.error, /^invalid args `session` for command `save_session`: .*floating point/);
    const missing = report(host, "save-missing-id");
    assert.equal(missing.ok, false);
    assert.match(missing.error, /missing field `session_id`/);
    assert.deepEqual(report(host, "load-unchanged"), { ok: true, value: session });
    assert.deepEqual(report(host, "clear"), { ok: true, value: null });
    assert.deepEqual(report(host, "load-cleared"), { ok: true, value: null });
    assert.deepEqual(report(host, "clear-again"), { ok: true, value: null });
  });

  test("refuses unknown commands, disallowed addresses and malformed messages", () => {
    assert.deepEqual(report(host, "unknown-command"), { ok: false, error: 'unknown command "read_file"' });
    const refused = report(host, "open-refused");
    assert.equal(refused.ok, false);
    assert.match(refused.error, /^Refused to open the address: .*"file:"/);
    assert.equal(report(host, "malformed").ok, false);
  });

  test("applies the content security policy to the page", () => {
    assert.deepEqual(report(host, "fetch-outside-connect-src"), { blocked: true });
    const forbidden = report(host, "forbidden-elements");
    assert.equal(forbidden.baseMoved, false);
    for (const directive of ["base-uri", "form-action", "object-src"]) {
      assert.ok(forbidden.violated.includes(directive), `${directive} in ${forbidden.violated}`);
    }
  });

  test("lets the console's own page ask for the device position", () => {
    // The request reaches the system's location service (none runs in this
    // session, so no position is found) instead of being refused in the window.
    assert.deepEqual(report(host, "position"), { available: true, found: false, denied: false });
  });

  test("a release host knows no --dev-server option", async (t) => {
    if ((await runHost(session, ["--version"])).stdout.includes("development build")) {
      t.skip("the host under test is a development build");
      return;
    }
    const { code, stderr } = await runHost(session, ["--dev-server", "--version"]);
    assert.notEqual(code, 0);
    assert.match(stderr, /Unknown option --dev-server/);
  });

  test("sends _blank and Control-clicked web links to the system browser, leaves the rest to the page", async () => {
    const [id] = await findWindows(session);
    const links = report(host, "links");
    const click = async (name, modifier) => {
      const { x, y } = links[name];
      await run(session, "xdotool", ["mousemove", "--window", id, String(x), String(y)]);
      if (modifier) await run(session, "xdotool", ["keydown", modifier]);
      await run(session, "xdotool", ["click", "1"]);
      if (modifier) await run(session, "xdotool", ["keyup", modifier]);
    };
    await click("other"); // _blank, but not a web, mail or telephone link
    await click("handled"); // _blank, but the page prevented the default itself
    await click("plain"); // a same-window web link without modifiers
    await click("plain", "ctrl");
    await click("external");
    await until("both addresses to reach the stand-in browser", async () =>
      (await readText(opened)).split("\n").filter(Boolean).length >= 2,
    );
    await host.waitForLine(/CONSOLE LOG TV handled-by-page/);
    assert.deepEqual((await readText(opened)).split("\n").filter(Boolean).sort(), [
      "https://docs.tallyvane.example/help?a=1&b=2",
      "https://plain.tallyvane.example/page",
    ]);
    assert.equal((await findWindows(session)).length, 1);
    assert.match(host.stderr + host.lines.join("\n"), /navigation to https:\/\/plain\.tallyvane\.example\/page refused/);
  });

  test("saves files the page downloads", async () => {
    const [id] = await findWindows(session);
    const { x, y } = report(host, "links").download;
    await run(session, "xdotool", ["mousemove", "--window", id, String(x), String(y), "click", "1"]);
    // Without a configured download directory the desktop's fallback is HOME.
    const candidates = [path.join(session.home, "Downloads", "tallies.csv"), path.join(session.home, "tallies.csv")];
    const saved = await until("the download to be saved", async () => candidates.find((file) => existsSync(file)));
    await until("the download to be complete", async () => (await readText(saved)) === "station,votes\n001,120\n");
  });

  test("a second start relays the callback code and leaves exactly one window", async () => {
    const second = await runHost(session, ["tallyvane://x/y?state=1&code=a%2Bb+c"]);
    assert.equal(second.code, 0, second.stderr);
    await host.waitForLine(/CONSOLE LOG TV event /);
    assert.deepEqual(report(host, "event"), { event: "desktop-auth-callback", payload: "a+b c" });

    const plain = await runHost(session, []);
    assert.equal(plain.code, 0, plain.stderr);
    const noCode = await runHost(session, ["tallyvane://auth/callback?state=1"]);
    assert.equal(noCode.code, 0, noCode.stderr);
    assert.equal(pageReports(host).filter((r) => r.name === "event").length, 1); // nothing for the address without a code
    const windows = await findWindows(session);
    assert.equal(windows.length, 1);
    await screenshot(session, "bridge-page-after-second-start", windows[0]);
  });

  test("tallyvane:// addresses opened through the desktop reach the running console", async () => {
    // The desktop entry the install target ships, registered as a user's
    // scheme handler; Exec finds tallyvane on PATH.
    const applications = path.join(session.env.XDG_DATA_HOME, "applications");
    mkdirSync(applications, { recursive: true });
    copyFileSync(path.join(ROOT, "host", "com.tallyvane.desktop.desktop"), path.join(applications, "com.tallyvane.desktop.desktop"));
    await run(session, "xdg-mime", ["default", "com.tallyvane.desktop.desktop", "x-scheme-handler/tallyvane"]);
    const withHostOnPath = { ...session, env: { ...session.env, PATH: `${path.dirname(hostBinary())}:${session.env.PATH}` } };
    await run(withHostOnPath, "gio", ["open", "tallyvane://auth/callback?code=from-the-desktop&state=2"]);
    await host.waitForLine(/CONSOLE LOG TV event .*from-the-desktop/);
    assert.equal((await findWindows(session)).length, 1);
  });

  test("page storage survives a restart", async () => {
    assert.deepEqual(report(host, "storage"), { previousVisits: null });
    await host.stop();
    host = startHost(session, { assets: BRIDGE_PAGE });
    await host.waitForLine(/CONSOLE LOG TV storage/);
    assert.deepEqual(report(host, "storage"), { previousVisits: "1" });
  });
});

describe("host on a desktop with a window manager", () => {
  let session;
  let host;
  let id;
  let other;

  before(async () => {
    session = await startDesktopSession({ windowManager: true });
    host = startHost(session, { assets: BRIDGE_PAGE });
    await host.waitForLine(/CONSOLE LOG TV ready/);
    [id] = await waitForWindows(session);
  });

  after(async () => {
    other?.kill();
    await host?.stop();
    await session?.stop();
  });

  async function relay(code) {
    await runHost(session, [`tallyvane://auth/callback?code=${code}`]);
    await host.waitForLine(new RegExp(`CONSOLE LOG TV event .*"payload":"${code}"`));
  }

  test("the window manager holds the window at its minimum size", async () => {
    await run(session, "xdotool", ["windowsize", id, "800", "600"]);
    await until("the window to settle at 1024x700", async () => {
      const g = await windowGeometry(session, id);
      return g.width === 1024 && g.height === 700;
    });
    await host.waitForLine(/CONSOLE LOG TV resize /);
    for (const { name, value } of pageReports(host)) {
      if (name === "resize") assert.ok(value.width >= 1024 && value.height >= 700, JSON.stringify(value));
    }
  });

  test("a callback focuses the window but leaves it minimised; a plain start restores it", async () => {
    other = spawn("xmessage", ["another application"], { env: session.env, stdio: "ignore" });
    await until("another window to take the focus", async () => {
      const active = await activeWindow(session);
      return active !== null && active !== id;
    });
    await relay("focus-me");
    await until("the console to take the focus", async () => (await activeWindow(session)) === id);

    await run(session, "xdotool", ["windowminimize", id]);
    await until("the window to be minimised", async () =>
      (await windowState(session, id)).includes("_NET_WM_STATE_HIDDEN"),
    );
    await relay("while-minimised");
    await relay("and-once-more"); // the first relay's requests have reached the window manager by now
    assert.ok((await windowState(session, id)).includes("_NET_WM_STATE_HIDDEN"));

    await runHost(session, []);
    await until("the window to be restored and focused", async () =>
      !(await windowState(session, id)).includes("_NET_WM_STATE_HIDDEN") && (await activeWindow(session)) === id,
    );
    assert.equal((await findWindows(session)).length, 1);
    await relay("after-restore"); // the page draws its log line, so the restored window has content
    await screenshot(session, "window-manager-desktop");
  });
});

describe("host without a reachable keyring", () => {
  let session;
  let host;

  before(async () => {
    session = await startDesktopSession({ keyring: "unreachable" });
    host = startHost(session, { assets: BRIDGE_PAGE });
    await host.waitForLine(/CONSOLE LOG TV ready/);
  });

  after(async () => {
    await host?.stop();
    await session?.stop();
  });

  test("every session command fails with the access text", () => {
    for (const name of ["load-empty", "save", "clear"]) {
      const outcome = report(host, name);
      assert.equal(outcome.ok, false, name);
      assert.match(outcome.error, /^Couldn't access platform secure storage: \S/, name);
    }
  });
});

describe("host drawing WebGL (the maps need it)", () => {
  let session;
  let host;

  before(async () => {
    session = await startDesktopSession();
    host = startHost(session, { assets: path.join(FIXTURES, "webgl-page") });
  });

  after(async () => {
    await host?.stop();
    await session?.stop();
  });

  test("gives the page WebGL and WebGL 2 contexts that draw", async () => {
    await host.waitForLine(/CONSOLE LOG TV webgl/);
    const { webgl, webgl2 } = report(host, "webgl");
    for (const [name, result] of Object.entries({ webgl, webgl2 })) {
      assert.equal(result.context, true, `${name} context`);
      assert.deepEqual(result.pixel, [51, 102, 153, 255], `${name} pixel`);
    }
    // What the page drew with WebGL reaches the screen: the 64 x 64 canvas
    // shows its colour in the window's photograph.
    const [id] = await waitForWindows(session);
    const colour = "srgb(51,102,153)";
    const shown = await until("the WebGL canvas on screen", async () => {
      const file = await screenshot(session, "webgl", id);
      const { stdout } = await run(session, "convert", [
        file, "-fill", "black", "+opaque", colour, "-fill", "white", "-opaque", colour,
        "-format", "%[fx:round(mean*w*h)]", "info:",
      ]);
      return Number(stdout) >= 64 * 64 ? Number(stdout) : false;
    });
    assert.ok(shown >= 64 * 64, `${shown} pixels of the canvas colour`);
  });
});

describe("host with the packaged console", { skip: !existsSync(path.join(ROOT, "console", "dist", "index.html")) }, () => {
  let session;
  let host;

  before(async () => {
    session = await startDesktopSession();
    host = startHost(session);
  });

  after(async () => {
    await host?.stop();
    await session?.stop();
  });

  test("loads the console page, which reaches the host, without security errors", async () => {
    const [id] = await waitForWindows(session);
    // The console's first act is asking the host for the stored session.
    await host.waitForLine(/tallyvane: page message answered with a value/);
    await new Promise((resolve) => setTimeout(resolve, 2000)); // let the first paint land for the screenshot
    await screenshot(session, "console", id);
    assert.deepEqual(host.lines.filter((line) => /SECURITY ERROR|CONSOLE ERROR/.test(line)), []);
  });
});

