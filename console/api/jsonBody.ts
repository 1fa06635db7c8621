// Reading an answer's body as JSON the one guarded way: a body that is not
// JSON (a proxy's HTML page behind a 200) fails with the operation's own
// message, never with the parser's "Unexpected token...".
import { RequestError } from "./errors";

/** Parses a text as JSON, or fails with `fallback`. */
export function parseJsonText<T = unknown>(text: string, fallback: string): T {
  try {
    return JSON.parse(text) as T;
  } catch {
    throw new RequestError(fallback);
  }
}

/** The answer's body parsed as JSON, or a failure carrying `fallback`. */
export async function jsonBody<T = unknown>(answer: Response, fallback: string): Promise<T> {
  let text: string;
  try {
    text = await answer.text();
  } catch {
    throw new RequestError(fallback);
  }
  return parseJsonText<T>(text, fallback);
}
