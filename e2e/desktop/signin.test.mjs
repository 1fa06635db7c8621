// Signing in from the real desktop window: the host under Xvfb with the real
// keyring, the console built with the local profile (API on 127.0.0.1:8787),
// and a stand-in system browser that approves on the local service and opens
// the tallyvane:// callback. The scenario then restarts the application,
// switches to the dark theme, opens a campaign's Reporting tab, whose county
// map must draw in the window (the map renderer, its worker served from
// app:// and WebGL, under the host's content security policy), and signs out,
// with screenshots along the way.
//
// The service runs on a spare port behind a small recording proxy on 8787, so
// the scenario sees every request the window makes.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, writeFileSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import http from "node:http";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { serviceBinary, startService } from "../browser/harness.mjs";
import { until as waitUntil } from "../shared.mjs";
import {
  ROOT,
  hostBinary,
  readText,
  registerUrlHandler,
  run,
  screenshot,
  startDesktopSession,
  startHost,
  waitForWindows,
  windowGeometry,
} from "./harness.mjs";

const API_PORT = 8787; // the local profile's API and approval-page address
const ACCOUNT = "admin@tallyvane.test";
const PROFILE_PATH = "/api/auth/self/profile";
const TOKEN_PATH = "/api/tallyvane/desktop/token";
const WAIT_LIMIT_MS = 30_000;
// The console gives a map 12 s to load before it falls back to the tilegram.
const MAP_LIMIT_MS = 45_000;

// Colours of the console's tokens that the scenario looks for on screen.
const PRIMARY = { light: "#0e7a39", dark: "#22c55e" };
// The product mark's fill, the same in both themes.
const PRODUCT_MARK = "#087a4f";
const BACKGROUND = { light: [255, 255, 255], dark: [23, 23, 23] };
// The campaign's sidebar and the active tab pill in the dark theme.
const SIDEBAR = [26, 26, 26];
const TAB_PILL = "#2E2E2E";
// The water of the local service's dark base map.
const DARK_MAP_WATER = "#10151a";
// The fixed "Sign out" button: bordered on the light card, filled with the dark card colour.
const SIGN_OUT_MARK = { light: "#e5e5e5", dark: "#1f1f1f" };

function execute(file, args, options = {}) {
  return new Promise((resolve, reject) => {
    execFile(file, args, { timeout: 120_000, maxBuffer: 16 << 20, ...options }, (error, stdout, stderr) =>
      error ? reject(new Error(`${file} ${args.join(" ")} failed: ${error.message}\n${stderr}`)) : resolve(stdout),
    );
  });
}

function until(what, check, limitMs = WAIT_LIMIT_MS) {
  return waitUntil(what, check, { limitMs, intervalMs: 200 });
}

/** A reverse proxy on `port` to the service that records every request and its status. */
async function startRecordingProxy(port, target) {
  const records = [];
  const server = http.createServer((req, res) => {
    const record = { method: req.method, path: req.url, authorization: req.headers.authorization ?? null, status: null };
    records.push(record);
    // Like any reverse proxy, name the upstream in Host (and in Origin and Referer,
    // which the service checks on the approval form): it answers only at its own address.
    const headers = { ...req.headers, host: `127.0.0.1:${target}` };
    for (const name of ["origin", "referer"]) {
      if (headers[name]) headers[name] = headers[name].replace(`127.0.0.1:${port}`, `127.0.0.1:${target}`);
    }
    const upstream = http.request(
      { host: "127.0.0.1", port: target, method: req.method, path: req.url, headers },
      (answer) => {
        record.status = answer.statusCode;
        if (!/json/.test(answer.headers["content-type"] ?? "")) {
          res.writeHead(answer.statusCode, answer.headers);
          answer.pipe(res);
          return;
        }
        // Addresses the service gives of itself (a map style's data, say) name
        // the proxy, as a reverse proxy rewrites them.
        const chunks = [];
        answer.on("data", (chunk) => chunks.push(chunk));
        answer.on("end", () => {
          const body = Buffer.from(
            Buffer.concat(chunks).toString("utf8").replaceAll(`127.0.0.1:${target}`, `127.0.0.1:${port}`),
          );
          const { "transfer-encoding": _chunked, ...rest } = answer.headers;
          res.writeHead(answer.statusCode, { ...rest, "content-length": body.length });
          res.end(body);
        });
      },
    );
    upstream.on("error", (error) => {
      record.status = 502;
      res.writeHead(502, { "Content-Type": "text/plain" });
      res.end(String(error));
    });
    req.pipe(upstream);
  });
  await new Promise((resolve, reject) => {
    server.once("error", (error) =>
      reject(
        error.code === "EADDRINUSE"
          ? new Error(
              `port ${port} is taken; the desktop sign-in scenario needs it for the local service ` +
                `(the console's local profile talks to 127.0.0.1:${port}). Stop what listens there and run again.`,
            )
          : error,
      ),
    );
    server.listen(port, "127.0.0.1", resolve);
  });
  return {
    records,
    stop: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

async function sparePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

/**
 * The stand-in system browser: approves whatever sign-in it is opened with as
 * ACCOUNT by submitting that account's form of the approval page, then hands
 * the tallyvane:// address of the answer to the system, like a browser would.
 */
function writeStandInBrowser(dir, log) {
  const script = path.join(dir, "stand-in-browser.mjs");
  writeFileSync(
    script,
    `import { appendFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
const url = process.argv[2];
const note = (entry) => appendFileSync(${JSON.stringify(log)}, JSON.stringify({ url, ...entry }) + "\\n");
const unescape = (text) => text.replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&amp;/g, "&");
try {
  const page = await (await fetch(url)).text();
  const form = (page.match(/<form\\b[^>]*>[\\s\\S]*?<\\/form>/g) ?? []).find((f) => f.includes(${JSON.stringify(`>Approve as ${ACCOUNT}<`)}));
  if (!form) throw new Error("the approval page offers no button for ${ACCOUNT}");
  const action = new URL(unescape(/action="([^"]*)"/.exec(form)[1]), url);
  const fields = new URLSearchParams();
  for (const [, name, value] of form.matchAll(/<input type="hidden" name="([^"]*)" value="([^"]*)">/g)) fields.append(name, unescape(value));
  // A browser names the page's origin on a form post; the service checks it.
  const answer = await fetch(action, { method: "POST", body: fields, redirect: "manual", headers: { Origin: new URL(url).origin } });
  const location = answer.headers.get("location");
  note({ status: answer.status, location });
  if (location) execFileSync("gio", ["open", location]);
} catch (error) {
  note({ error: String(error) });
  process.exitCode = 1;
}
`,
  );
  return script;
}

/** The local service built beside the host under test, else the one the browser scenarios use. */
function localServiceBinary() {
  const beside = path.join(path.dirname(hostBinary()), "..", "service", "tallyvane-local");
  return !process.env.TV_LOCAL_BIN && existsSync(beside) ? beside : serviceBinary();
}

/** The console built with the local profile, whatever profile console/dist was last built with. */
async function buildConsole(outDir) {
  await execute("npx", ["vite", "build", "--outDir", outDir, "--emptyOutDir", "--logLevel", "warn"], {
    cwd: path.join(ROOT, "console"),
    env: { ...process.env, TV_PROFILE: "local" },
  });
}

/** The bounding box of the pixels of one colour in a PNG, or null when there are (almost) none. */
async function regionOf(png, colour, { fuzz = "3%", crop } = {}) {
  const args = [png, "-alpha", "off"];
  if (crop) args.push("-crop", `${crop.width}x${crop.height}+${crop.x}+${crop.y}`, "+repage");
  args.push("-fuzz", fuzz, "-fill", "white", "+opaque", colour, "-trim", "-format", "%w %h %X %Y", "info:");
  const [width, height, x, y] = (await execute("convert", args)).trim().split(/\s+/).map(Number);
  if (width < 6 || height < 6) return null;
  const offsetX = crop?.x ?? 0;
  const offsetY = crop?.y ?? 0;
  return {
    x: x + offsetX,
    y: y + offsetY,
    width,
    height,
    centre: { x: Math.round(x + offsetX + width / 2), y: Math.round(y + offsetY + height / 2) },
  };
}

async function pixel(png, x, y) {
  const channel = (c) => `%[fx:int(255*p{${x},${y}}.${c}+0.5)]`;
  const out = await execute("convert", [png, "-format", `${channel("r")} ${channel("g")} ${channel("b")}`, "info:"]);
  return out.trim().split(/\s+/).map(Number);
}

/** The first run of at least minLength pixels of one colour down column x, as { top, bottom, centre }. */
async function firstRun(png, x, fromY, toY, colour, minLength) {
  const column = `1x${toY - fromY}+${x}+${fromY}`;
  const out = await execute("convert", [png, "-alpha", "off", "-crop", column, "+repage", "txt:-"]);
  const colours = out
    .split("\n")
    .slice(1)
    .filter(Boolean)
    .map((line) => /#[0-9A-F]{6}/i.exec(line)[0].toUpperCase());
  let start = 0;
  for (let y = 0; y <= colours.length; y++) {
    if (y < colours.length && colours[y] === colour) continue;
    if (y - start >= minLength) {
      const top = fromY + start;
      const bottom = fromY + y - 1;
      return { top, bottom, centre: Math.round((top + bottom) / 2) };
    }
    start = y + 1;
  }
  return null;
}

/** The share (0 to 1) of a box's pixels that are clearly green. */
async function greenShare(png, box) {
  const crop = `${box.width}x${box.height}+${box.x}+${box.y}`;
  const green = "(g > r + 0.06 && g > b + 0.06) ? 1 : 0";
  const args = [png, "-alpha", "off", "-crop", crop, "+repage", "-fx", green, "-format", "%[fx:mean]", "info:"];
  return Number((await execute("convert", args)).trim());
}

/** Whether every pixel of a box has one colour. */
async function uniform(png, box) {
  const crop = `${box.width}x${box.height}+${box.x}+${box.y}`;
  return (await execute("convert", [png, "-alpha", "off", "-crop", crop, "+repage", "-format", "%k", "info:"])).trim() === "1";
}

describe("desktop sign-in", { timeout: 240_000 }, () => {
  let service;
  let proxy;
  let session;
  let host;
  let workDir;
  let assets;
  let browserLog;
  let win; // { id, x, y, width, height }

  const shoot = (name) => screenshot(session, name, win.id);
  const click = (x, y) =>
    run(session, "xdotool", ["mousemove", "--sync", String(win.x + x), String(win.y + y), "click", "1"]);
  const keys = (...names) => run(session, "xdotool", ["key", "--delay", "150", ...names]);
  const storedSession = async () => {
    const { code, stdout } = await run(
      session,
      "secret-tool",
      ["lookup", "service", "com.tallyvane.desktop", "account", "session"],
      { allowFailure: true },
    );
    return code === 0 && stdout.trim() ? JSON.parse(stdout) : null;
  };
  const approvals = async () =>
    (await readText(browserLog))
      .split("\n")
      .filter(Boolean)
      .map((line) => JSON.parse(line));
  const profileLoadedWith = (token, from = 0) =>
    proxy.records
      .slice(from)
      .some((r) => r.method === "GET" && r.path === PROFILE_PATH && r.authorization === `Bearer ${token}` && r.status === 200);

  /** Quits the way a user does (Ctrl+Q). */
  async function quitWithKeyboard() {
    const child = host.process;
    const ended = new Promise((resolve) => {
      if (child.exitCode !== null || child.signalCode !== null) resolve();
      else child.once("exit", resolve);
    });
    await keys("ctrl+q");
    await Promise.race([ended, sleep(WAIT_LIMIT_MS)]);
    assert.ok(child.exitCode !== null || child.signalCode !== null, "Ctrl+Q quit the application");
  }

  async function openWindow() {
    host = startHost(session, { assets });
    const [id] = await waitForWindows(session);
    win = { id, ...(await windowGeometry(session, id)) };
  }

  /** Waits for the sign-in screen in a theme; resolves with the "Sign in" button's box. */
  async function signInButton(theme, name) {
    return until(`the sign-in screen (${theme})`, async () => {
      const png = await shoot(name);
      const button = await regionOf(png, PRIMARY[theme]);
      const centred = button && Math.abs(button.centre.x - win.width / 2) < 20;
      const background = await pixel(png, 20, 20);
      return centred && background.join() === BACKGROUND[theme].join() ? button : null;
    });
  }

  /**
   * Waits for the signed-in console in a theme: the product mark is drawn at
   * the top left (the routed screen's header), the centred sign-in button is
   * gone, the left margin is plain background in the theme, and the fixed
   * "Sign out" button is drawn at the bottom right.
   * Resolves with the button's box.
   */
  async function signedInConsole(theme, name) {
    const margin = { x: 0, y: 140, width: 40, height: 400 };
    return until(`the signed-in console (${theme})`, async () => {
      const png = await shoot(name);
      if (!(await regionOf(png, PRODUCT_MARK, { fuzz: "1%", crop: { x: 0, y: 0, width: 80, height: 56 } }))) {
        return null;
      }
      // The sign-in button is one narrow centred run of the primary colour;
      // a signed-in screen's scattered green (links, badges) spans far wider.
      const primary = await regionOf(png, PRIMARY[theme]);
      if (primary && primary.width < 400 && Math.abs(primary.centre.x - win.width / 2) < 20) return null;
      if (!(await uniform(png, margin))) return null;
      if ((await pixel(png, margin.x + 10, margin.y + 10)).join() !== BACKGROUND[theme].join()) return null;
      return regionOf(png, SIGN_OUT_MARK[theme], {
        fuzz: "1%",
        crop: { x: win.width - 200, y: win.height - 80, width: 200, height: 80 },
      });
    });
  }

  before(async () => {
    workDir = await mkdtemp(path.join(os.tmpdir(), "tv-desktop-signin-"));
    assets = path.join(workDir, "console");
    browserLog = path.join(workDir, "stand-in-browser.log");
    const servicePort = await sparePort();
    proxy = await startRecordingProxy(API_PORT, servicePort);
    service = await startService({ port: servicePort, consoleDir: null, binary: localServiceBinary() });
    await buildConsole(assets);
    session = await startDesktopSession();
    const standIn = writeStandInBrowser(workDir, browserLog);
    await registerUrlHandler(session, {
      name: "stand-in-browser",
      schemes: ["http", "https"],
      command: `${process.execPath} ${standIn} %u`,
    });
    await registerUrlHandler(session, {
      name: "com.tallyvane.desktop",
      schemes: ["tallyvane"],
      command: `${hostBinary()} %u`,
    });
  });

  after(async () => {
    await host?.stop();
    await session?.stop();
    await service?.stop();
    await proxy?.stop();
    if (workDir) await rm(workDir, { recursive: true, force: true });
  });

  test("pressing Sign in approves in the browser and ends on the routed console", async () => {
    await openWindow();
    assert.equal(await storedSession(), null, "the keyring starts empty");
    const button = await signInButton("light", "desktop-signin-light");

    await click(button.centre.x, button.centre.y);
    const approval = await until("the stand-in browser to approve", async () => (await approvals())[0]);
    assert.equal(approval.error, undefined, approval.error);
    const opened = new URL(approval.url);
    assert.equal(opened.origin, `http://127.0.0.1:${API_PORT}`);
    assert.equal(opened.pathname, "/desktop/authorize");
    assert.deepEqual([...opened.searchParams.keys()], ["challenge", "device"]);
    assert.equal(opened.searchParams.get("device"), "Tallyvane desktop (Linux PC)");
    assert.equal(approval.status, 302);
    assert.match(approval.location, /^tallyvane:\/\/.*[?&]code=/);

    const stored = await until("the session in the keyring", storedSession);
    assert.deepEqual(Object.keys(stored), ["access_token", "refresh_token", "expires_at", "session_id"]);
    assert.ok(Number.isInteger(stored.expires_at) && stored.expires_at * 1000 > Date.now());
    const exchanges = proxy.records.filter((r) => r.method === "POST" && r.path === TOKEN_PATH);
    assert.deepEqual(exchanges.map((r) => r.status), [200], "one successful code exchange");
    await until("the console to load the profile with the new token", () => profileLoadedWith(stored.access_token));

    await signedInConsole("light", "desktop-console-light");
  });

  test("the dark theme applies at once and survives a restart, which stays signed in", async () => {
    const stored = await storedSession();
    assert.ok(stored, "signed in by the previous scenario");

    // Theme menu: focus the header's empty middle, tab to "Toggle theme", open
    // it and pick an item ("Light" first, "Dark" below it).
    const pickTheme = async (...moves) => {
      await click(Math.round(win.width / 2), 28);
      await keys("Tab", "Return", ...moves, "Return");
    };
    await pickTheme("Down");
    await signedInConsole("dark", "desktop-console-dark");
    await pickTheme();
    await signedInConsole("light", "desktop-console-light-again");

    // Dark once more and quit straight away: the choice made just before
    // quitting is the one the restarted console shows.
    const seen = proxy.records.length;
    const approvalsBefore = (await approvals()).length;
    await pickTheme("Down");
    await quitWithKeyboard();
    await openWindow();
    await until("the restarted console to load the profile with the stored token", () =>
      profileLoadedWith(stored.access_token, seen),
    );
    await signedInConsole("dark", "desktop-console-dark-restarted");
    const since = proxy.records.slice(seen);
    assert.equal(since.filter((r) => r.path === TOKEN_PATH).length, 0, "no second sign-in");
    assert.equal((await approvals()).length, approvalsBefore, "no browser was opened");
    assert.deepEqual(await storedSession(), stored, "the keyring still holds the same session");
  });

  test("the Reporting tab draws its county map, boundaries parsed by the map renderer's worker", async () => {
    const from = host.lines.length;
    // From the campaign list to the campaign's Results section, one step per
    // look at the window: open the first campaign (its card lies under "New
    // campaign", the lowest primary button right of the list's headings),
    // close the dashboard's first-visit tour when it darkens the window, go
    // to Results ("g" then "l") and find its active tab pill down the
    // column at x = 288.
    const resultsTab = await until("the campaign's Results section", async () => {
      const png = await shoot("desktop-results");
      const sidebar = await pixel(png, 128, 600);
      if (sidebar.every((channel) => channel < 16)) {
        await keys("Escape");
      } else if (sidebar.join() !== SIDEBAR.join()) {
        const buttons = await regionOf(png, PRIMARY.dark, {
          fuzz: "1%",
          crop: { x: 700, y: 150, width: 200, height: 300 },
        });
        // Only once both "New party" and "New campaign" are drawn: before the
        // campaigns arrive, the only button is the parties' one, right above
        // the party card.
        if (buttons && buttons.height > 100) await click(214, buttons.y + buttons.height + 60);
      } else {
        const pill = await firstRun(png, 288, 56, 300, TAB_PILL, 16);
        if (pill && pill.bottom - pill.top < 40) return pill;
        await keys("g", "l");
      }
      return null;
    });
    await click(398, resultsTab.centre); // "Reporting", right of "Results"

    // The county map opens by default: the base style's water fills the
    // map's frame and the counties, filled by their coverage in the theme's
    // green scale, cover a good part of it.
    const map = await until(
      "the coverage map with its counties",
      async () => {
        const png = await shoot("desktop-reporting-map-dark");
        const frame = await regionOf(png, DARK_MAP_WATER, {
          fuzz: "0.5%",
          crop: { x: 256, y: resultsTab.bottom, width: win.width - 256, height: win.height - resultsTab.bottom },
        });
        if (!frame || frame.width < 400 || frame.height < 200) return null;
        const green = await greenShare(png, frame);
        return green >= 0.1 ? { frame, green } : null;
      },
      MAP_LIMIT_MS,
    );
    assert.ok(map.frame.width < win.width - 256, "the map sits inside its panel");
    const errors = host.lines.slice(from).filter((line) => /\bCONSOLE\b.*\bERROR\b/.test(line));
    assert.deepEqual(errors, [], "no page errors while the map loaded");

    await click(70, win.height - 29); // "All campaigns", at the sidebar's foot
    await signedInConsole("dark", "desktop-console-dark-after-map");
  });

  test("Sign out empties the keyring and returns to the sign-in screen", async () => {
    const signOut = await signedInConsole("dark", "desktop-before-sign-out");
    await click(signOut.centre.x, signOut.centre.y);

    await until("the keyring item to be deleted", async () => (await storedSession()) === null);
    await signInButton("dark", "desktop-signin-dark");
  });
});
