// A small in-memory service behind the API client for the review screens'
// tests. A test file routes the client's requests here with
//   vi.mock("../../api", async (original) => ({
//     ...(await original<typeof import("../../api")>()),
//     apiFetch: (await import("../fakeApiForTests")).fakeApiFetch,
//   }));
// and sets `server.handle` (and clears `server.requests`) before each test.
import { vi } from "vitest";

export interface ServedRequest {
  method: string;
  path: string;
  /** The JSON body sent, parsed; undefined without one. */
  body: unknown;
}

export const server = {
  handle: (_method: string, _path: string, _body: unknown): Response | Promise<Response> =>
    new Response("{}", { status: 500 }),
  /** Every request in the order the client sent it. */
  requests: [] as ServedRequest[],
};

export const fakeApiFetch = vi.fn(async (path: string, init: RequestInit = {}) => {
  const method = init.method ?? "GET";
  const body = typeof init.body === "string" ? JSON.parse(init.body) : undefined;
  server.requests.push({ method, path, body });
  return server.handle(method, path, body);
});

/** A JSON answer. */
export const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });
