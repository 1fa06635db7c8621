// Conventions shared by every endpoint operation: encoded path segments,
// ordered form-encoded queries, JSON bodies, and failures carrying the
// server's "error" text or the operation's own message.
import { apiFetch } from "./apiClient";
import { RequestError, type FailureDetail } from "./errors";
import { jsonBody, parseJsonText } from "./jsonBody";

export type QueryValue = string | number | boolean | null | undefined;

/** Percent-encodes one identifier for use as a path segment. */
export function pathSegment(value: string | number): string {
  return encodeURIComponent(String(value));
}

/** Template tag that percent-encodes every interpolated value: apiPath`/campaigns/${id}/stations`. */
export function apiPath(strings: TemplateStringsArray, ...values: (string | number)[]): string {
  return strings.reduce(
    (path, part, index) => path + part + (index < values.length ? pathSegment(values[index]) : ""),
    "",
  );
}

/**
 * Appends a form-encoded query in the given order. Parameters without a value
 * (undefined, null or empty text) are left out; no "?" is added when none remain.
 */
export function withQuery(
  path: string,
  params: readonly (readonly [string, QueryValue])[],
): string {
  const query = new URLSearchParams();
  for (const [name, value] of params) {
    if (value === undefined || value === null || value === "") continue;
    query.append(name, String(value));
  }
  const text = query.toString();
  return text ? `${path}?${text}` : path;
}

/** Request settings for a JSON body. */
export function jsonRequest(method: string, body: unknown): RequestInit {
  return {
    method,
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  };
}

/** The answer's body as JSON; an unreadable body counts as an empty object. */
async function readErrorBody(answer: Response): Promise<Record<string, unknown>> {
  try {
    const parsed: unknown = await answer.json();
    return parsed !== null && typeof parsed === "object" ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export interface FailureOptions {
  /** Attach the HTTP status and the server's error code to the failure. */
  withStatus?: boolean;
}

/** The failure for a non-success answer: the body's "error" text, else the fallback message. */
export async function failureFrom(
  answer: Response,
  fallback: string,
  options: FailureOptions = {},
): Promise<RequestError> {
  const body = await readErrorBody(answer);
  const message = typeof body.error === "string" && body.error ? body.error : fallback;
  const detail: FailureDetail = {};
  if (options.withStatus) {
    detail.status = answer.status;
    if (typeof body.code === "string") detail.code = body.code;
  }
  return new RequestError(message, detail);
}

/** Parses a success answer as JSON, or fails with the server's message or the fallback. */
export async function readJson<T>(
  answer: Response,
  fallback: string,
  options?: FailureOptions,
): Promise<T> {
  if (!answer.ok) throw await failureFrom(answer, fallback, options);
  return jsonBody<T>(answer, fallback);
}

/** How many addresses `readJsonReusingUnchanged` keeps the last answer of. */
const REUSED_READS = 4;
const lastAnswers = new Map<string, { text: string; value: unknown }>();

/**
 * `readJson` for reads made again and again whose answers seldom change (the
 * stations screen reads every agent on each key typed in its search): when
 * the answer's text is what the same address answered last time, the value
 * parsed then is handed back, so nothing is parsed or drawn again. The value
 * is shared: callers must not change it.
 */
export async function readJsonReusingUnchanged<T>(
  answer: Response,
  fallback: string,
  options?: FailureOptions,
): Promise<T> {
  if (!answer.ok) throw await failureFrom(answer, fallback, options);
  const text = await answer.text();
  // Copies answered from the device's cache have no address.
  const address = answer.url;
  const last = address ? lastAnswers.get(address) : undefined;
  const value = last && last.text === text ? last.value : parseJsonText(text, fallback);
  if (address) {
    lastAnswers.delete(address);
    lastAnswers.set(address, { text, value });
    for (const oldest of lastAnswers.keys()) {
      if (lastAnswers.size <= REUSED_READS) break;
      lastAnswers.delete(oldest);
    }
  }
  return value as T;
}

/** For operations that return nothing: fails on a non-success answer. */
export async function expectOk(
  answer: Response,
  fallback: string,
  options?: FailureOptions,
): Promise<void> {
  if (!answer.ok) throw await failureFrom(answer, fallback, options);
}

/**
 * The generic JSON request (feature flags and similar reads). Sends JSON
 * unless the caller names its own Content-Type; a failure carries the body's
 * "error", else the status text, else "Request failed: <status>".
 */
export async function requestJson<T>(path: string, init: RequestInit = {}): Promise<T> {
  const headers = new Headers(init.headers);
  if (!headers.has("Content-Type")) headers.set("Content-Type", "application/json");
  const answer = await apiFetch(path, { ...init, headers });
  if (!answer.ok) {
    const body = await readErrorBody(answer);
    const message =
      (typeof body.error === "string" && body.error) ||
      answer.statusText ||
      `Request failed: ${answer.status}`;
    throw new RequestError(message, { status: answer.status });
  }
  return jsonBody<T>(answer, `Request failed: ${answer.status}`);
}

/** GET /api/flags/evaluate/<flag> as JSON. */
export function evaluateFlag<T>(flag: string): Promise<T> {
  return requestJson<T>(apiPath`/api/flags/evaluate/${flag}`);
}
