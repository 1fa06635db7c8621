import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fetchWithTimeout } from "./timedFetch";

/** A fetch that answers only when told to, and fails like the platform when cancelled. */
function stalledFetch() {
  return vi.fn((_url: string | URL | Request, init?: RequestInit) => {
    return new Promise<Response>((_resolve, reject) => {
      init?.signal?.addEventListener("abort", () =>
        reject(new DOMException("The operation was aborted.", "AbortError")),
      );
    });
  });
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("fetchWithTimeout", () => {
  it.each([
    { case: "no answer in time", cancelAt: null, failure: TypeError, message: /timed out/ },
    { case: "the caller cancels first", cancelAt: 100, failure: DOMException, message: /aborted/ },
  ])("$case", async ({ cancelAt, failure, message }) => {
    vi.stubGlobal("fetch", stalledFetch());
    const caller = new AbortController();
    const request = fetchWithTimeout("http://x/", { signal: caller.signal }, 1000);
    const outcome = request.catch((reason: unknown) => reason);
    if (cancelAt !== null) {
      await vi.advanceTimersByTimeAsync(cancelAt);
      caller.abort();
    }
    await vi.advanceTimersByTimeAsync(1000);
    const reason = await outcome;
    expect(reason).toBeInstanceOf(failure);
    expect((reason as Error).message).toMatch(message);
  });

  it("hands back an answer that arrives in time and leaves no timer behind", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response("ok")),
    );
    const answer = await fetchWithTimeout("http://x/", {}, 1000);
    expect(await answer.text()).toBe("ok");
    expect(vi.getTimerCount()).toBe(0);
  });
});
