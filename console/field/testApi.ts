// Unit tests of the field engine talk to a stubbed `fetch` without a signed-in
// host: this stands in for the API client, keeping its base URL and paths.
import type * as Api from "../api";

export async function withPlainFetch(
  importOriginal: () => Promise<typeof Api>,
): Promise<typeof Api> {
  const original = await importOriginal();
  return {
    ...original,
    apiFetch: (path: string, init: RequestInit = {}) => fetch(`http://127.0.0.1:8787${path}`, init),
  };
}
