// Waits in unit tests that must not move fake clocks: lets real I/O and
// promise chains run (setImmediate is never faked) until a condition holds.
export async function until(condition: () => boolean, rounds = 2000): Promise<void> {
  for (let round = 0; round < rounds; round += 1) {
    if (condition()) return;
    await new Promise<void>((resolve) => setImmediate(resolve));
  }
  throw new Error("condition not reached");
}
