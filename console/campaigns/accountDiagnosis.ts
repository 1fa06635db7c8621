// The support details shown when the signed-in user's profile cannot be loaded.
import { currentSession, lastRefreshFailure } from "../api";
import { config } from "../platform";

export const NOT_CHECKED = "(not checked)";

/** What the stored session says about the failure, read once after it. */
export async function credentialDiagnosis(nowMs: number = Date.now()): Promise<string> {
  try {
    const session = await currentSession();
    if (!session) {
      return (
        "no session in keychain at time of failure. " +
        (lastRefreshFailure() ?? "no refresh was attempted, so something else cleared it")
      );
    }
    const now = Math.floor(nowMs / 1000);
    return (
      `session present; access token expires in ${session.expires_at - now}s ` +
      `(expires_at=${session.expires_at}, now=${now})`
    );
  } catch (failure) {
    return `keychain read failed: ${failure instanceof Error ? failure.message : String(failure)}`;
  }
}

/** The three lines of the support block. */
export function supportDetails(message: string, diagnosis: string): string {
  return [message, `api: ${config.apiBaseUrl}`, `credential: ${diagnosis}`].join("\n");
}
