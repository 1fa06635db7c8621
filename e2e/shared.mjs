// Helpers both end-to-end harnesses (browser/ and desktop/) use: where things
// are, waiting for a condition, starting and stopping child processes, and
// where screenshots go.
import { mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

/** e2e/artifacts/<suite>/<name>.png, its directory created; the directory is git-ignored. */
export function artifactPath(suite, name) {
  const dir = path.join(ROOT, "e2e", "artifacts", suite);
  mkdirSync(dir, { recursive: true });
  return path.join(dir, `${name}.png`);
}

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/**
 * Calls check until it returns a truthy value and resolves with that value;
 * fails with "gave up waiting for <what>" (and the last value seen) after
 * limitMs. The limit is a bound on waiting, not a measurement.
 */
export async function until(what, check, { limitMs = 30_000, intervalMs = 100 } = {}) {
  const deadline = Date.now() + limitMs;
  let last;
  for (;;) {
    last = await check();
    if (last) return last;
    if (Date.now() > deadline) {
      const seen = last === undefined ? "" : ` (last: ${JSON.stringify(last)})`;
      throw new Error(`gave up waiting for ${what} after ${limitMs} ms${seen}`);
    }
    await sleep(intervalMs);
  }
}

export function hasExited(child) {
  return child.exitCode !== null || child.signalCode !== null;
}

/** Resolves true once the child has ended, false after ms. */
export function waitForExit(child, ms) {
  if (hasExited(child)) return Promise.resolve(true);
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), ms);
    child.once("exit", () => {
      clearTimeout(timer);
      resolve(true);
    });
  });
}

/**
 * Ends a child: SIGTERM, then SIGKILL when it is still there after limitMs.
 * group: signal the child's whole process group (it was spawned detached).
 */
export async function stopProcess(child, { limitMs = 5_000, group = false } = {}) {
  if (hasExited(child)) return;
  const send = (signal) => {
    try {
      if (group) process.kill(-child.pid, signal);
      else child.kill(signal);
      return true;
    } catch {
      return false; // already gone
    }
  };
  if (!send("SIGTERM")) return;
  if (!(await waitForExit(child, limitMs))) {
    send("SIGKILL");
    await waitForExit(child, limitMs);
  }
}
