import { currentSession, getAccessToken } from "../api";
import type { StoredSession } from "../api";

/**
 * The session the console starts with: the stored one, after the token check
 * has had its chance to refresh it (or to sign out when the refresh is refused).
 */
export async function startSession(): Promise<StoredSession | null> {
  const stored = await currentSession();
  if (!stored) return null;
  await getAccessToken();
  return currentSession();
}
