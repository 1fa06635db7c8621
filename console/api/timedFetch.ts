// Requests that give up when the server does not answer in time.

/** How long a request may wait for the server's answer before it counts as a network failure. */
export const API_TIMEOUT_MS = 30_000;

/**
 * `fetch` that gives up after `timeoutMs` without an answer: the request is
 * cancelled and fails like a dropped connection (a TypeError), so callers
 * treat it as one. The caller's own cancellation still wins.
 */
export async function fetchWithTimeout(
  url: string,
  init: RequestInit,
  timeoutMs: number,
): Promise<Response> {
  const controller = new AbortController();
  const callerSignal = init.signal;
  const forward = () => controller.abort(callerSignal?.reason);
  if (callerSignal?.aborted) forward();
  else callerSignal?.addEventListener("abort", forward, { once: true });
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, timeoutMs);
  try {
    return await fetch(url, { ...init, signal: controller.signal });
  } catch (failure) {
    if (timedOut && !callerSignal?.aborted) {
      throw new TypeError(`Network request timed out after ${Math.round(timeoutMs / 1000)} s`, {
        cause: failure,
      });
    }
    throw failure;
  } finally {
    clearTimeout(timer);
    callerSignal?.removeEventListener("abort", forward);
  }
}
