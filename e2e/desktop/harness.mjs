// Reusable pieces of the desktop scenarios: a private desktop session, the
// real host in it, its windows, and screenshots.
//
//   const session = await startDesktopSession();          // Xvfb + D-Bus + gnome-keyring, throw-away HOME
//   registerUrlHandler(session, { name, schemes: ["https"], command: "/path/to/script %u" });
//   const host = startHost(session, { assets: dir });     // tallyvane --diagnostics [--assets dir]
//   await host.waitForLine(/TV ready/);                   // page console lines arrive on host stdout
//   const [id] = await findWindows(session);              // visible X windows titled "Tallyvane"
//   await windowGeometry(session, id);                    // { width, height, x, y }
//   await minimumSize(session, id);                       // from WM_NORMAL_HINTS
//   await screenshot(session, "name", id);                // e2e/artifacts/desktop/name.png
//   await runHost(session, ["tallyvane://..."]);          // a second start; resolves with its exit
//   await host.signal("SIGTERM"); await host.waitForExit(); // ends by itself: true, else false
//   await host.stop(); await session.stop();              // stop() waits until the host is gone
//
// The session comes from scripts/with-desktop-session.sh; the host binary is
// $TALLYVANE_HOST_BIN or build/host-dev/host/tallyvane (scripts/test-e2e-desktop.sh
// builds it). With --diagnostics the host writes the page's console messages
// to stdout, which is how pages report to the scenarios.
import { execFile, spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { mkdtemp, readFile, readdir, readlink, realpath, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { ROOT, artifactPath, hasExited, sleep, stopProcess, until, waitForExit } from "../shared.mjs";

export { ROOT };
export const ARTIFACTS = path.join(ROOT, "e2e", "artifacts", "desktop");
export const FIXTURES = path.join(ROOT, "e2e", "desktop", "fixtures");
const SESSION_SCRIPT = path.join(ROOT, "scripts", "with-desktop-session.sh");

// Bounds on waiting for something to happen; exceeding one fails the scenario
// with a description of what was awaited. They are not measured.
const START_LIMIT_MS = 30_000;
const STOP_LIMIT_MS = 10_000;

export function hostBinary() {
  const binary = process.env.TALLYVANE_HOST_BIN || path.join(ROOT, "build", "host-dev", "host", "tallyvane");
  if (!existsSync(binary)) throw new Error(`host binary ${binary} not found; run scripts/test-e2e-desktop.sh`);
  return binary;
}

function shellQuote(word) {
  return `'${String(word).replace(/'/g, "'\\''")}'`;
}

async function stopGroup(child) {
  await stopProcess(child, { limitMs: STOP_LIMIT_MS, group: true });
}

/**
 * Starts a private desktop session. Options: display (default true),
 * windowManager (default false: bare Xvfb; true: Openbox, for minimising,
 * focus and size hints), keyring: "reachable" (default) | "unreachable",
 * home: a directory to keep between sessions (default: a fresh one).
 * Resolves with { env, home, stop() }; env is what programs in the session need.
 */
export async function startDesktopSession({
  display = true,
  windowManager = false,
  keyring = "reachable",
  home,
} = {}) {
  const dir = await mkdtemp(path.join(os.tmpdir(), "tallyvane-e2e-"));
  const envFile = path.join(dir, "env");
  const args = [];
  if (!display) args.push("--no-display");
  if (windowManager) args.push("--window-manager");
  if (keyring === "unreachable") args.push("--unreachable-keyring");
  args.push("--home", home ?? path.join(dir, "home"));
  args.push("--", "bash", "-c", 'env -0 > "$0.tmp" && mv "$0.tmp" "$0" && exec sleep infinity', envFile);
  const child = spawn(SESSION_SCRIPT, args, { detached: true, stdio: ["ignore", "ignore", "pipe"] });
  let errors = "";
  child.stderr.on("data", (chunk) => (errors += chunk));

  const deadline = Date.now() + START_LIMIT_MS;
  while (!existsSync(envFile)) {
    if (child.exitCode !== null) throw new Error(`desktop session ended early: ${errors}`);
    if (Date.now() > deadline) {
      await stopGroup(child);
      throw new Error(`desktop session did not start: ${errors}`);
    }
    await sleep(100);
  }
  const env = Object.fromEntries(
    readFileSync(envFile, "utf8")
      .split("\0")
      .filter(Boolean)
      .map((entry) => [entry.slice(0, entry.indexOf("=")), entry.slice(entry.indexOf("=") + 1)]),
  );
  return {
    env,
    home: env.HOME,
    async stop() {
      await stopGroup(child);
      await rm(dir, { recursive: true, force: true });
    },
  };
}

/** Runs a program inside the session; resolves with { code, stdout, stderr }. */
export function run(session, file, args = [], { allowFailure = false } = {}) {
  return new Promise((resolve, reject) => {
    execFile(file, args, { env: session.env }, (error, stdout, stderr) => {
      const code = error ? (typeof error.code === "number" ? error.code : 1) : 0;
      if (code !== 0 && !allowFailure) {
        reject(new Error(`${file} ${args.join(" ")} failed (${code}): ${stderr}`));
      } else {
        resolve({ code, stdout, stderr });
      }
    });
  });
}

/**
 * Makes a program the session's default handler for URL schemes through a
 * desktop entry and xdg-mime, as a user's system browser would be. command is
 * the Exec line (use %u for the address).
 */
export async function registerUrlHandler(session, { name, schemes, command }) {
  const applications = path.join(session.env.XDG_DATA_HOME, "applications");
  mkdirSync(applications, { recursive: true });
  const entry = `${name}.desktop`;
  const mime = schemes.map((s) => `x-scheme-handler/${s}`);
  writeFileSync(
    path.join(applications, entry),
    `[Desktop Entry]\nType=Application\nName=${name}\nExec=${command}\nNoDisplay=true\nMimeType=${mime.join(";")};\n`,
  );
  for (const type of mime) await run(session, "xdg-mime", ["default", entry, type]);
}

/**
 * Starts the host in the session with --diagnostics. Options: assets (a page
 * directory to serve; default the console build in console/dist), args (more
 * arguments).
 */
export function startHost(session, { assets, args = [] } = {}) {
  // Release hosts have no build-tree fallback: the console build is named.
  const argv = ["--diagnostics", "--assets", assets ?? path.join(ROOT, "console", "dist"), ...args];
  // The sandboxed web process writes the page's console lines through stdio,
  // which buffers them in blocks on a pipe; on a terminal it writes each line
  // at once, so the host runs on a pseudo-terminal provided by script(1).
  const command = [hostBinary(), ...argv].map(shellQuote).join(" ");
  const child = spawn("script", ["--quiet", "--flush", "--return", "--command", command, "/dev/null"], {
    env: { ...session.env, ASAN_OPTIONS: "detect_leaks=0" }, // GLib and GTK keep caches until exit
    detached: true,
    stdio: ["ignore", "pipe", "pipe"],
  });
  const lines = [];
  const waiters = new Set();
  let stderr = "";
  let pending = "";
  child.stdout.on("data", (chunk) => {
    pending += chunk;
    const complete = pending.replace(/\r/g, "").split("\n");
    pending = complete.pop();
    for (const line of complete) {
      lines.push(line);
      for (const waiter of waiters) waiter();
    }
  });
  child.stderr.on("data", (chunk) => (stderr += chunk));
  child.on("exit", () => {
    for (const waiter of waiters) waiter();
  });

  return {
    process: child,
    lines,
    get stderr() {
      return stderr;
    },
    /** Resolves with the first stdout line matching pattern (seen before or later). */
    waitForLine(pattern, limitMs = START_LIMIT_MS) {
      return new Promise((resolve, reject) => {
        const check = () => {
          const found = lines.find((line) => pattern.test(line));
          if (found !== undefined) {
            waiters.delete(check);
            clearTimeout(timer);
            resolve(found);
          } else if (hasExited(child)) {
            waiters.delete(check);
            clearTimeout(timer);
            reject(new Error(`host ended before printing ${pattern}; stderr:\n${stderr}`));
          }
        };
        const timer = setTimeout(() => {
          waiters.delete(check);
          reject(new Error(`host did not print ${pattern}; output:\n${lines.join("\n")}\nstderr:\n${stderr}`));
        }, limitMs);
        waiters.add(check);
        check();
      });
    },
    /** Resolves true once the host has ended by itself, false after limitMs. */
    waitForExit(limitMs = STOP_LIMIT_MS) {
      return waitForExit(child, limitMs);
    },
    /** Sends a signal to the host process itself (not to the terminal it runs on). */
    async signal(name) {
      process.kill(await hostProcessId(child.pid), name);
    },
    /** Ends the host and waits until it no longer holds its single-instance name. */
    async stop() {
      await stopGroup(child);
      const deadline = Date.now() + STOP_LIMIT_MS;
      while ((await applicationRunning(session)) && Date.now() < deadline) await sleep(100);
    },
  };
}

/** The id of the host process among the descendants of `root`. */
async function hostProcessId(root) {
  const binary = await realpath(hostBinary());
  const queue = [root];
  while (queue.length > 0) {
    const pid = queue.shift();
    const exe = await readlink(`/proc/${pid}/exe`).catch(() => null);
    if (exe === binary) return pid;
    const tasks = await readdir(`/proc/${pid}/task`).catch(() => []);
    for (const task of tasks) {
      const children = await readFile(`/proc/${pid}/task/${task}/children`, "utf8").catch(() => "");
      queue.push(...children.split(" ").filter(Boolean).map(Number));
    }
  }
  throw new Error(`no running ${binary} under process ${root}`);
}

/** Whether a host owns the application's name on the session bus. */
export async function applicationRunning(session) {
  const { code, stdout } = await run(
    session,
    "dbus-send",
    [
      "--session",
      "--print-reply",
      "--dest=org.freedesktop.DBus",
      "/org/freedesktop/DBus",
      "org.freedesktop.DBus.NameHasOwner",
      "string:com.tallyvane.desktop",
    ],
    { allowFailure: true },
  );
  return code === 0 && /boolean true/.test(stdout);
}

/** Starts the host once more (a second instance) and resolves when it ends. */
export function runHost(session, args = []) {
  return new Promise((resolve) => {
    execFile(hostBinary(), args, { env: { ...session.env, ASAN_OPTIONS: "detect_leaks=0" } }, (error, stdout, stderr) =>
      resolve({ code: error ? error.code ?? 1 : 0, stdout, stderr }),
    );
  });
}

/** Ids of the visible X windows whose title is exactly `title`. */
export async function findWindows(session, title = "Tallyvane") {
  const escaped = title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  const { code, stdout } = await run(session, "xdotool", ["search", "--onlyvisible", "--name", `^${escaped}$`], {
    allowFailure: true,
  });
  return code === 0 ? stdout.split("\n").filter(Boolean) : [];
}

/** Waits until at least one window titled `title` is visible; resolves with the ids. */
export async function waitForWindows(session, title = "Tallyvane", limitMs = START_LIMIT_MS) {
  return until(
    `a visible window titled ${title}`,
    async () => {
      const ids = await findWindows(session, title);
      return ids.length > 0 ? ids : false;
    },
    { limitMs, intervalMs: 200 },
  );
}

export async function windowGeometry(session, id) {
  const { stdout } = await run(session, "xwininfo", ["-id", id]);
  const field = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)?.[1]);
  return {
    width: field("Width"),
    height: field("Height"),
    x: field("Absolute upper-left X"),
    y: field("Absolute upper-left Y"),
  };
}

/** The window's _NET_WM_STATE atoms, e.g. ["_NET_WM_STATE_HIDDEN"] when minimised. */
export async function windowState(session, id) {
  const { stdout } = await run(session, "xprop", ["-id", id, "_NET_WM_STATE"]);
  return stdout.match(/_NET_WM_STATE_[A-Z_]+/g) ?? [];
}

/** The window the window manager has made active, as a decimal id, or null. */
export async function activeWindow(session) {
  const { code, stdout } = await run(session, "xdotool", ["getactivewindow"], { allowFailure: true });
  return code === 0 ? stdout.trim() : null;
}

/** The minimum size the window asks the window manager for, or null. */
export async function minimumSize(session, id) {
  const { stdout } = await run(session, "xprop", ["-id", id, "WM_NORMAL_HINTS"]);
  const match = /minimum size: (\d+) by (\d+)/.exec(stdout);
  return match ? { width: Number(match[1]), height: Number(match[2]) } : null;
}

/** Saves a PNG of a window (or the whole screen) under e2e/artifacts/desktop/. */
export async function screenshot(session, name, id = "root") {
  const file = artifactPath("desktop", name);
  await run(session, "import", ["-window", id, file]);
  return file;
}

/** Parses the "TV <name> <json>" lines the fixture pages print. */
export function pageReports(host) {
  const reports = [];
  for (const line of host.lines) {
    const match = /CONSOLE LOG TV (\S+) (.*)$/.exec(line);
    if (match) reports.push({ name: match[1], value: JSON.parse(match[2]) });
  }
  return reports;
}

export async function readText(file) {
  return existsSync(file) ? readFile(file, "utf8") : "";
}
