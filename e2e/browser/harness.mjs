// Shared pieces of the browser scenarios: a fresh local service serving the
// e2e console build, headless Debian Chromium, and a fake desktop host whose
// session vault lives in this process so it survives page reloads.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { copyFile, mkdtemp, rm } from "node:fs/promises";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { ROOT, artifactPath, stopProcess, until } from "../shared.mjs";

const PORT = 18787;
const CONSOLE_DIR = path.join(ROOT, "console", "dist-e2e");
export const ADMIN = "admin@tallyvane.test";
export const PROFILE_PATH = "/api/auth/self/profile";
export const REFRESH_PATH = "/api/tallyvane/desktop/refresh";
export const TOKEN_PATH = "/api/tallyvane/desktop/token";
export const LINK_UNUSABLE = "That sign-in link could not be used. Start again from Sign in.";

// Seeding a fresh election derives thousands of results; on a busy machine
// that takes well over ten seconds.
const STARTUP_TIMEOUT_MS = Number(process.env.TV_SERVICE_STARTUP_MS) || 90_000;
const DATABASE_FILE = "tallyvane-local.sqlite3";
const STOP_TIMEOUT_MS = 5_000;

export function serviceBinary() {
  const candidates = [
    process.env.TV_LOCAL_BIN,
    path.join(ROOT, "build", "e2e", "service", "tallyvane-local"),
  ].filter(Boolean);
  const found = candidates.find((file) => existsSync(file));
  if (!found) {
    throw new Error(
      `tallyvane-local not found (looked at ${candidates.join(", ")}); run scripts/test-e2e-browser.sh`,
    );
  }
  return found;
}

function portAnswers(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: "127.0.0.1", port });
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("error", () => resolve(false));
  });
}

/** Spawns the service and resolves once it prints its "listening" line. */
async function spawnListening(binary, args) {
  const child = spawn(binary, args, { stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  const ready = new Promise((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error(`service did not report listening within ${STARTUP_TIMEOUT_MS} ms:\n${output}`)),
      STARTUP_TIMEOUT_MS,
    );
    const onData = (chunk) => {
      output += chunk;
      if (/listening/i.test(output)) {
        clearTimeout(timer);
        resolve();
      }
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", onData);
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`service exited early (code ${code}, signal ${signal}):\n${output}`));
    });
  });
  try {
    await ready;
  } catch (error) {
    await stopProcess(child, { limitMs: STOP_TIMEOUT_MS });
    throw error;
  }
  return { child, output: () => output };
}

/**
 * The seeded database every scenario of one run starts from. The test script
 * names a directory in TV_E2E_SEED_DIR; the first service of the run seeds it
 * (and stops, which checkpoints the file), and every later one starts on a copy.
 * Without it each service seeds its own election.
 */
async function seededDatabase(binary, port) {
  const dir = process.env.TV_E2E_SEED_DIR;
  if (!dir) return null;
  const file = path.join(dir, DATABASE_FILE);
  if (!existsSync(file)) {
    const seeding = await spawnListening(binary, ["--port", String(port), "--data", dir, "--reset"]);
    await stopProcess(seeding.child, { limitMs: STOP_TIMEOUT_MS });
  }
  return file;
}

/**
 * Starts a fresh local service with its own data directory holding a newly
 * seeded election, by default on PORT serving the e2e console build
 * (consoleDir null serves no console); extraArgs go to the service as they
 * are (for example --fault rules). Resolves once it is listening.
 */
export async function startService({
  accessTtl,
  port = PORT,
  consoleDir = CONSOLE_DIR,
  binary = serviceBinary(),
  extraArgs = [],
} = {}) {
  if (consoleDir !== null && !existsSync(path.join(consoleDir, "index.html"))) {
    throw new Error(`console build missing at ${consoleDir}; run scripts/test-e2e-browser.sh`);
  }
  if (await portAnswers(port)) {
    throw new Error(`port ${port} is already in use; stop whatever listens there first`);
  }
  const dataDir = await mkdtemp(path.join(os.tmpdir(), "tv-e2e-data-"));
  const args = ["--port", String(port), "--data", dataDir];
  const seeded = await seededDatabase(binary, port);
  if (seeded) await copyFile(seeded, path.join(dataDir, DATABASE_FILE));
  else args.push("--reset");
  if (consoleDir !== null) args.push("--console", consoleDir);
  if (accessTtl !== undefined) args.push("--access-ttl", String(accessTtl));
  args.push(...extraArgs);
  let started;
  try {
    started = await spawnListening(binary, args);
  } catch (error) {
    await rm(dataDir, { recursive: true, force: true });
    throw error;
  }
  const stop = async () => {
    await stopProcess(started.child, { limitMs: STOP_TIMEOUT_MS });
    await rm(dataDir, { recursive: true, force: true });
  };
  return { url: `http://127.0.0.1:${port}`, dataDir, output: started.output, stop };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.TV_CHROMIUM ?? "/usr/bin/chromium",
    timeout: 30_000,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--no-first-run",
      "--disable-sync",
    ],
  });
}

const SESSION_FIELDS = ["access_token", "refresh_token", "expires_at", "session_id"];

/** Reads a session the way the desktop vault does: all four members, right types, nothing else kept. */
function readSession(value) {
  if (!value || typeof value !== "object" || Array.isArray(value)) {
    throw new Error("invalid args for command save_session: session must be an object");
  }
  for (const field of ["access_token", "refresh_token", "session_id"]) {
    if (typeof value[field] !== "string") {
      throw new Error(`invalid args for command save_session: session.${field} must be a string`);
    }
  }
  if (!Number.isSafeInteger(value.expires_at)) {
    throw new Error("invalid args for command save_session: session.expires_at must be an integer");
  }
  return Object.fromEntries(SESSION_FIELDS.map((field) => [field, value[field]]));
}

/**
 * The desktop host as the page sees it: a vault for the three session commands
 * and a "system browser" that hands each opened address to the test. Every
 * message is recorded in `calls`.
 */
export class FakeHost {
  /**
   * stored: the vault's record at start. failures: messages by command name
   * (or "open") for calls that should fail the way a broken keyring or a
   * refused address does; change it at any time.
   */
  constructor({ stored = null, failures = {} } = {}) {
    this.failures = failures;
    /** The vault's item as compact JSON text, or null when empty. */
    this.item = stored === null ? null : JSON.stringify(stored);
    this.calls = [];
    this.opened = [];
    this.consumed = 0;
    this.openWaiters = [];
  }

  get stored() {
    return this.item === null ? null : JSON.parse(this.item);
  }

  invocations(cmd) {
    return this.calls.filter((call) => call.kind === "invoke" && call.cmd === cmd);
  }

  handle(message) {
    this.calls.push(structuredClone(message));
    const failure = this.failures[message?.kind === "open" ? "open" : message?.cmd];
    if (failure !== undefined) throw new Error(failure);
    if (message?.kind === "open") {
      if (typeof message.url !== "string") throw new Error("open needs a url");
      this.opened.push(message.url);
      const waiter = this.openWaiters.shift();
      if (waiter) waiter(message.url);
      return null;
    }
    if (message?.kind !== "invoke") throw new Error(`unknown message kind: ${message?.kind}`);
    switch (message.cmd) {
      case "save_session":
        this.item = JSON.stringify(readSession(message.args?.session));
        return null;
      case "load_session":
        return this.stored;
      case "clear_session":
        this.item = null;
        return null;
      default:
        throw new Error(`unknown command: ${message.cmd}`);
    }
  }

  /** The next address the page asks the system browser to open (waits for it when not yet asked). */
  nextOpenedUrl(timeoutMs = 10_000) {
    if (this.consumed < this.opened.length) return Promise.resolve(this.opened[this.consumed++]);
    return new Promise((resolve, reject) => {
      const waiter = (url) => {
        clearTimeout(timer);
        this.consumed++;
        resolve(url);
      };
      const timer = setTimeout(() => {
        this.openWaiters = this.openWaiters.filter((w) => w !== waiter);
        reject(new Error(`the page opened no address within ${timeoutMs} ms`));
      }, timeoutMs);
      this.openWaiters.push(waiter);
    });
  }
}

/** Installs the fake host into a page; it stays installed across reloads. */
async function installFakeHost(page, host) {
  await page.exposeBinding("__tallyvaneFakeHost", (_source, message) => host.handle(message));
  await page.addInitScript(() => {
    const toHost = window.__tallyvaneFakeHost;
    window.webkit = {
      messageHandlers: { tallyvane: { postMessage: (message) => toHost(message) } },
    };
  });
}

const RECENT_EVENTS = 150;

/**
 * Keeps the page's last console messages, uncaught errors, failed requests and
 * error answers, so that a scenario that fails can say what the page went through.
 */
function recordPageEvents(page) {
  const events = [];
  const keep = (line) => {
    events.push(`${new Date().toISOString().slice(11, 23)} ${line}`);
    if (events.length > RECENT_EVENTS) events.shift();
  };
  page.on("console", (message) => keep(`console.${message.type()}: ${message.text()}`));
  page.on("pageerror", (error) => keep(`page error: ${error.message}`));
  page.on("requestfailed", (request) =>
    keep(`request failed: ${request.method()} ${request.url()} ${request.failure()?.errorText ?? ""}`),
  );
  page.on("response", (response) => {
    if (response.status() >= 400) keep(`answer ${response.status()}: ${response.request().method()} ${response.url()}`);
  });
  page.on("framenavigated", (frame) => {
    if (frame === page.mainFrame()) keep(`navigated: ${frame.url()}`);
  });
  return events;
}

const pageEvents = new WeakMap();

/**
 * Prints what the page went through and shows now (its recent events, the
 * values of its form controls and its visible text) and saves a screenshot, for
 * a scenario that failed on it.
 */
export async function describePage(page, name) {
  const events = pageEvents.get(page) ?? [];
  let shown = "(the page could not be read)";
  try {
    shown = JSON.stringify(
      await page.evaluate(() => ({
        url: location.href,
        online: navigator.onLine,
        controls: [...document.querySelectorAll("input, select, textarea, button")]
          .filter((e) => e.dataset.testid || e.type === "submit")
          .map((e) => `${e.dataset.testid ?? e.textContent?.trim()}=${e.type === "file" ? e.files?.length : e.value}${e.disabled ? " (disabled)" : ""}`),
        text: document.body.innerText.slice(0, 2000),
      })),
      null,
      1,
    );
  } catch {
    // A crashed or closed page: the events still tell.
  }
  console.log(`--- ${name}: what the page showed\n${shown}\n--- its last events\n${events.join("\n")}`);
  await page
    .screenshot({ path: artifactPath("browser", `failed-${name.replace(/[^a-z0-9]+/gi, "-")}`), fullPage: true })
    .catch(() => {});
}

/** Opens a fresh page with the fake host and records every request it sends. */
export async function openConsole(browser, host, { colorScheme = "light" } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, colorScheme });
  const page = await context.newPage();
  pageEvents.set(page, recordPageEvents(page));
  const requests = [];
  page.on("request", (request) => {
    const url = new URL(request.url());
    requests.push({ method: request.method(), path: url.pathname, request });
  });
  await installFakeHost(page, host);
  return { context, page, requests };
}

/** Marks the guided tours seen for the given campaigns, so that none covers the screens (lasts across reloads). */
export async function skipTours(page, campaigns, tours = ["dashboard-vp", "agents", "stations", "review"]) {
  await page.addInitScript(
    ({ tours, campaigns }) => {
      for (const tour of tours) {
        for (const campaign of campaigns) {
          localStorage.setItem(`tallyvane:tour-done:${tour}:${campaign}`, new Date().toISOString());
        }
      }
    },
    { tours, campaigns },
  );
}

/**
 * Plays the user in the system browser: opens the approval address in a
 * separate page, presses the given button and returns the tallyvane:// address
 * the service redirects to (the Location of its 302 answer).
 */
export async function answerApproval(context, approvalUrl, button = `Approve as ${ADMIN}`) {
  const page = await context.newPage();
  try {
    await page.goto(approvalUrl);
    const [response] = await Promise.all([
      page.waitForResponse((r) => r.request().method() === "POST", { timeout: 10_000 }),
      page.getByRole("button", { name: button, exact: true }).click({ noWaitAfter: true }),
    ]);
    return { status: response.status(), location: response.headers()["location"] ?? null };
  } finally {
    await page.close();
  }
}

export function codeFrom(location) {
  const url = new URL(location);
  if (url.protocol !== "tallyvane:") throw new Error(`callback is not a tallyvane address: ${location}`);
  const code = url.searchParams.get("code");
  if (!code) throw new Error(`callback carries no code: ${location}`);
  return code;
}

/** Delivers a one-time code the way the host relays the tallyvane:// callback. */
export async function deliverCallback(page, code) {
  await page.evaluate((payload) => {
    window.dispatchEvent(
      new CustomEvent("tallyvane:host-event", { detail: { event: "desktop-auth-callback", payload } }),
    );
  }, code);
}

/** Presses "Sign in", approves as the given account and relays the code. Returns the approval address. */
export async function signIn(page, host, { button = `Approve as ${ADMIN}` } = {}) {
  await page.getByRole("button", { name: "Sign in", exact: true }).click();
  const approvalUrl = await host.nextOpenedUrl();
  const { location } = await answerApproval(page.context(), approvalUrl, button);
  await deliverCallback(page, codeFrom(location));
  await page.getByRole("button", { name: "Sign out", exact: true }).last().waitFor();
  // The gate shows its corner "Sign out" while the console behind it may still
  // be loading; a console that starts at "/" moves to "#/campaigns" once its
  // router is up. Waiting for that keeps a scenario's next address from being
  // replaced by that first move.
  await page.waitForFunction(() => location.hash.length > 1);
  return approvalUrl;
}

/** All records of the response cache store of the on-device database. */
export async function readApiCache(page) {
  return page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open("tallyvane-tallyvane");
        open.onerror = () => reject(new Error(String(open.error)));
        open.onupgradeneeded = () => {
          // The console never created the database: abort so none is left behind.
          open.transaction.abort();
          resolve([]);
        };
        open.onsuccess = () => {
          const db = open.result;
          if (!db.objectStoreNames.contains("api_cache")) {
            db.close();
            resolve([]);
            return;
          }
          const all = db.transaction("api_cache", "readonly").objectStore("api_cache").getAll();
          all.onsuccess = () => {
            db.close();
            resolve(all.result);
          };
          all.onerror = () => reject(new Error(String(all.error)));
        };
      }),
  );
}

/** Waits until the response cache store satisfies `predicate`; resolves with its records. */
export async function waitForApiCache(page, predicate, what, timeoutMs = 10_000) {
  let keys = [];
  return until(
    `the response cache to become ${what}`,
    async () => {
      const records = await readApiCache(page);
      keys = records.map((r) => r.key);
      return predicate(records) ? records : false;
    },
    { limitMs: timeoutMs, intervalMs: 200 },
  ).catch((error) => {
    throw new Error(`${error.message}; keys: ${JSON.stringify(keys)}`);
  });
}

export async function screenshot(page, name) {
  await page.screenshot({ path: artifactPath("browser", name), fullPage: true });
}

/**
 * For screenshot scripts: signs in on a fresh service, then calls
 * `visit({ page, service, tag })` for each theme (light, dark) and window size
 * (1280x800, 1024x700); `tag` reads like "dark-1024x700". Stops everything after.
 */
export async function inEveryThemeAndSize(visit, { timeoutMs = 20_000 } = {}) {
  const service = await startService();
  const browser = await launchBrowser();
  try {
    const host = new FakeHost();
    const { page } = await openConsole(browser, host);
    page.setDefaultTimeout(timeoutMs);
    await page.goto(`${service.url}/`);
    await signIn(page, host);
    for (const colorScheme of ["light", "dark"]) {
      await page.emulateMedia({ colorScheme });
      await page.evaluate((theme) => localStorage.setItem("tv-theme", theme), colorScheme);
      for (const size of [
        { width: 1280, height: 800 },
        { width: 1024, height: 700 },
      ]) {
        await page.setViewportSize(size);
        await visit({ page, service, tag: `${colorScheme}-${size.width}x${size.height}` });
      }
    }
  } finally {
    await browser.close().catch(() => {});
    await service.stop();
  }
}

/** The service's answer to a request under `/api/tallyvane/campaigns/`, made with the signed-in session of `host`. */
export async function campaignApi(service, host, method, path, body) {
  const answer = await fetch(`${service.url}/api/tallyvane/campaigns/${path}`, {
    method,
    headers: {
      Authorization: `Bearer ${host.stored.access_token}`,
      ...(body === undefined ? {} : { "Content-Type": "application/json" }),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: answer.status, body: await answer.json() };
}
