// The two token endpoints. Plain requests: no Authorization header, no API
// client, no response cache.
import { config } from "../platform";
import { jsonBody } from "./jsonBody";
import { API_TIMEOUT_MS, fetchWithTimeout } from "./timedFetch";

export interface StoredSession {
  access_token: string;
  refresh_token: string;
  /** Whole seconds since the Unix epoch. */
  expires_at: number;
  session_id: string;
}

interface TokenAnswer {
  access_token: string;
  refresh_token: string;
  expires_in: number;
  session_id: string;
}

export const TOKEN_PATH = "/api/tallyvane/desktop/token";
export const REFRESH_PATH = "/api/tallyvane/desktop/refresh";

export function postTokenRequest(path: string, body: Record<string, string>): Promise<Response> {
  return fetchWithTimeout(
    config.apiBaseUrl + path,
    {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    },
    API_TIMEOUT_MS,
  );
}

/**
 * Turns a token answer into a session that expires `expires_in` seconds from
 * now. A missing lifetime leaves `expires_at` invalid, which the vault refuses.
 */
export async function sessionFromAnswer(
  answer: Response,
  fallback: string,
): Promise<StoredSession> {
  const tokens = await jsonBody<TokenAnswer>(answer, fallback);
  return {
    access_token: tokens.access_token,
    refresh_token: tokens.refresh_token,
    expires_at: Math.floor(Date.now() / 1000) + tokens.expires_in,
    session_id: tokens.session_id,
  };
}
