// The single door to the campaign-operations API: base URL, bearer token,
// response cache, and re-authentication signals. Answers are returned as
// they are; callers check the status themselves.
import { config } from "../platform";
import { publishReauthSignal, signalForCode } from "./reauthSignals";
import { clearsSoFar, offlineCopy, saveAnswer, type SaveTicket } from "./responseCache";
import { getAccessToken, sessionOwner } from "./session";
import { API_TIMEOUT_MS, fetchWithTimeout } from "./timedFetch";

export interface ApiFetchOptions {
  /** Accepted for compatibility; the desktop console has no reverification step. */
  skipReverification?: boolean;
  /** Wait for the answer's headers, in ms (default 30 s); then the request fails as a network failure. */
  timeoutMs?: number;
}

/** Reads a copy of a 401/403 body in the background and publishes the signal its code asks for. */
function publishSignalFrom(answer: Response): void {
  let copy: Response;
  try {
    copy = answer.clone();
  } catch {
    return;
  }
  void copy
    .json()
    .then((body: unknown) => {
      const code =
        body !== null && typeof body === "object" ? (body as { code?: unknown }).code : undefined;
      const signal = signalForCode(code);
      if (signal) publishReauthSignal(signal);
    })
    .catch(() => undefined);
}

export async function apiFetch(
  path: string,
  init: RequestInit = {},
  { timeoutMs = API_TIMEOUT_MS }: ApiFetchOptions = {},
): Promise<Response> {
  const clears = clearsSoFar();
  const token = await getAccessToken();
  // The session whose token the request carries owns its answer.
  const ticket: SaveTicket = { clears, owner: sessionOwner() };
  const headers = new Headers(init.headers);
  if (token) headers.set("Authorization", `Bearer ${token}`);
  const method = (init.method ?? "GET").toUpperCase();

  let answer: Response;
  try {
    answer = await fetchWithTimeout(config.apiBaseUrl + path, { ...init, headers }, timeoutMs);
  } catch (networkFailure) {
    // A request its caller abandoned wants no answer, not even a saved one.
    if (init.signal?.aborted) throw networkFailure;
    const copy = await offlineCopy(method, path);
    if (copy) return copy;
    throw networkFailure;
  }

  void saveAnswer(method, path, answer, ticket);
  if (answer.status === 401 || answer.status === 403) publishSignalFrom(answer);
  return answer;
}
