// Re-authentication signals published when the server reports an expired or
// insufficient sign-in on a 401 or 403 answer.

export type ReauthSignal = "reauth_required" | "reverification_required";

const listeners: ((signal: ReauthSignal) => void)[] = [];

/** Subscribes; subscribers are called in the order they subscribed. Returns the unsubscribe function. */
export function onReauthSignal(listener: (signal: ReauthSignal) => void): () => void {
  const entry = (signal: ReauthSignal) => listener(signal);
  listeners.push(entry);
  return () => {
    const index = listeners.indexOf(entry);
    if (index >= 0) listeners.splice(index, 1);
  };
}

export function publishReauthSignal(signal: ReauthSignal): void {
  for (const listener of [...listeners]) {
    try {
      listener(signal);
    } catch {
      // a failing subscriber is skipped
    }
  }
}

/** The signal a server error code asks for, if any. */
export function signalForCode(code: unknown): ReauthSignal | null {
  if (code === "token_expired" || code === "reauth_required") return "reauth_required";
  if (code === "reverification_required") return "reverification_required";
  return null;
}
