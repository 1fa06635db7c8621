// Client identifiers of captured submissions: they name the queued record and
// its photo, and let the service accept a submission once however often it is sent.

/** A random version 4 UUID, or "cid-<ms>-<base36>" when the platform has no UUID source. */
export function newClientId(
  source: { randomUUID?: () => string } | undefined = globalThis.crypto,
): string {
  if (source && typeof source.randomUUID === "function") {
    try {
      return source.randomUUID();
    } catch {
      // Falls through to the time-based identifier.
    }
  }
  return `cid-${Date.now()}-${Math.random().toString(36).slice(2, 10)}`;
}
