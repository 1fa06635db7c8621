import { IDBFactory } from "fake-indexeddb";
import { installFakeHost, type FakeHost } from "./fakeHostForTests";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { loadProfile } from "./profile";

let fetchMock: ReturnType<typeof vi.fn<typeof fetch>>;
let host: FakeHost;
beforeEach(() => {
  vi.stubGlobal("indexedDB", new IDBFactory());
  fetchMock = vi.fn<typeof fetch>();
  vi.stubGlobal("fetch", fetchMock);
  host = installFakeHost(null);
});
afterEach(() => {
  host.remove();
  vi.unstubAllGlobals();
});

it.each([
  ['{"error":"Account suspended"}', "Account suspended"],
  ["<html>oops</html>", "Could not load your profile"],
])("a failed profile load (%s) fails with %s", async (body, message) => {
  fetchMock.mockResolvedValue(new Response(body, { status: 500 }));
  await expect(loadProfile()).rejects.toThrow(message);
});
