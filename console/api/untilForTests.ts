// Waits in unit tests that must not move fake clocks: they let real I/O and
// promise chains run (setImmediate and performance.now are never faked).
const nextTurn = () => new Promise<void>((resolve) => setImmediate(resolve));

/**
 * Resolves once the condition holds; fails after the given number of turns
 * and at least the given real time, so that work on other threads (hashing,
 * a busy machine) has the time it needs.
 */
export async function until(
  condition: () => boolean | Promise<boolean>,
  turns = 2000,
  realMs = 10_000,
): Promise<void> {
  const start = performance.now();
  for (let turn = 0; turn < turns || performance.now() - start < realMs; turn += 1) {
    if (await condition()) return;
    await nextTurn();
  }
  throw new Error("condition not reached");
}

/** Lets background work run for a number of turns, for checks that something did not happen. */
export async function settle(turns = 50): Promise<void> {
  for (let turn = 0; turn < turns; turn += 1) await nextTurn();
}
