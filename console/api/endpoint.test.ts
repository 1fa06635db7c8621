import { installFakeHost, type FakeHost } from "./fakeHostForTests";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  apiPath,
  evaluateFlag,
  expectOk,
  failureFrom,
  jsonRequest,
  readJson,
  readJsonReusingUnchanged,
  requestJson,
  withQuery,
} from "./endpoint";
import { RequestError } from "./errors";
import { jsonBody } from "./jsonBody";

describe("paths and queries", () => {
  it("percent-encodes every identifier placed in a path", () => {
    expect(apiPath`/api/tallyvane/campaigns/${"a/b c?"}/stations/${12}`).toBe(
      "/api/tallyvane/campaigns/a%2Fb%20c%3F/stations/12",
    );
  });

  it.each([
    {
      params: [
        ["b", "2"],
        ["a", "1"],
      ] as const,
      expected: "/p?b=2&a=1",
    },
    {
      params: [
        ["q", "Nairobi West & co"],
        ["page", 2],
      ] as const,
      expected: "/p?q=Nairobi+West+%26+co&page=2",
    },
    {
      params: [
        ["a", undefined],
        ["b", null],
        ["c", ""],
        ["d", 0],
        ["e", false],
      ] as const,
      expected: "/p?d=0&e=false",
    },
    { params: [["a", undefined]] as const, expected: "/p" },
  ])("withQuery → $expected", ({ params, expected }) => {
    expect(withQuery("/p", params)).toBe(expected);
  });

  it("sends bodies as JSON with their content type", () => {
    const init = jsonRequest("PATCH", { station_id: 4 });
    expect(init.method).toBe("PATCH");
    expect(new Headers(init.headers).get("Content-Type")).toBe("application/json");
    expect(JSON.parse(String(init.body))).toEqual({ station_id: 4 });
  });
});

describe("operation failures", () => {
  it.each([
    {
      body: '{"error":"Station is closed","code":"closed"}',
      message: "Station is closed",
      code: "closed",
    },
    { body: '{"message":"ignored"}', message: "Could not save", code: undefined },
    { body: '{"error":""}', message: "Could not save", code: undefined },
    { body: "<html>502</html>", message: "Could not save", code: undefined },
    { body: "", message: "Could not save", code: undefined },
  ])("$body → $message", async ({ body, message, code }) => {
    const plain = await failureFrom(new Response(body, { status: 409 }), "Could not save");
    expect(plain).toBeInstanceOf(RequestError);
    expect(plain.message).toBe(message);
    expect(plain.status).toBeUndefined();
    const detailed = await failureFrom(new Response(body, { status: 409 }), "Could not save", {
      withStatus: true,
    });
    expect(detailed.message).toBe(message);
    expect(detailed.status).toBe(409);
    expect(detailed.code).toBe(code);
  });

  it("readJson parses a success and fails otherwise; expectOk checks only the status", async () => {
    expect(await readJson(new Response('{"a":1}'), "fallback")).toEqual({ a: 1 });
    await expect(
      readJson(new Response("{}", { status: 500 }), "Could not load stations"),
    ).rejects.toThrow("Could not load stations");
    await expect(expectOk(new Response(null, { status: 204 }), "x")).resolves.toBeUndefined();
    await expect(
      expectOk(new Response('{"error":"Denied"}', { status: 403 }), "x"),
    ).rejects.toThrow("Denied");
  });
});

describe("reads whose answers seldom change", () => {
  /** An answer as fetch gives it: from an address (a constructed one has none). */
  function answerFrom(url: string, body: string, status = 200): Response {
    const answer = new Response(body, { status });
    Object.defineProperty(answer, "url", { value: url });
    return answer;
  }
  const agents = "http://service/api/agents";

  it("hands back the same value while the same address answers the same text", async () => {
    const first = await readJsonReusingUnchanged<{ a: number[] }>(
      answerFrom(agents, '{"a":[1]}'),
      "x",
    );
    const again = await readJsonReusingUnchanged(answerFrom(agents, '{"a":[1]}'), "x");
    expect(again).toBe(first);
    const elsewhere = await readJsonReusingUnchanged(answerFrom(`${agents}?q=k`, '{"a":[1]}'), "x");
    expect(elsewhere).not.toBe(first);
    const changed = await readJsonReusingUnchanged(answerFrom(agents, '{"a":[1,2]}'), "x");
    expect(changed).toEqual({ a: [1, 2] });
    const back = await readJsonReusingUnchanged(answerFrom(agents, '{"a":[1]}'), "x");
    expect(back).not.toBe(first);
    expect(back).toEqual(first);
  });

  it("parses every copy from the device's cache afresh and fails like readJson", async () => {
    const first = await readJsonReusingUnchanged(new Response('{"a":1}'), "x");
    expect(await readJsonReusingUnchanged(new Response('{"a":1}'), "x")).not.toBe(first);
    await expect(
      readJsonReusingUnchanged(
        answerFrom(agents, '{"error":"Gone"}', 404),
        "Failed to fetch agents",
      ),
    ).rejects.toThrow("Gone");
    await expect(readJsonReusingUnchanged(answerFrom(agents, "<html>"), "x")).rejects.toThrow();
  });
});

describe("requestJson", () => {
  let fetchMock: ReturnType<typeof vi.fn<typeof fetch>>;
  let host: FakeHost;
  beforeEach(() => {
    fetchMock = vi.fn<typeof fetch>();
    vi.stubGlobal("fetch", fetchMock);
    host = installFakeHost(null);
  });
  afterEach(() => {
    host.remove();
    vi.unstubAllGlobals();
  });

  it("sends JSON by default, keeps a caller's content type, and returns the parsed body", async () => {
    fetchMock.mockImplementation(async () => new Response('{"enabled":true}'));
    expect(await evaluateFlag<{ enabled: boolean }>("offline mode")).toEqual({ enabled: true });
    expect(String(fetchMock.mock.calls[0][0])).toMatch(/\/api\/flags\/evaluate\/offline%20mode$/);
    expect(new Headers(fetchMock.mock.calls[0][1]?.headers).get("Content-Type")).toBe(
      "application/json",
    );
    await requestJson("/x", { headers: { "Content-Type": "text/plain" } });
    expect(new Headers(fetchMock.mock.calls[1][1]?.headers).get("Content-Type")).toBe("text/plain");
  });

  it.each([
    { body: '{"error":"Flag unknown"}', statusText: "Not Found", message: "Flag unknown" },
    { body: "not json", statusText: "Not Found", message: "Not Found" },
    { body: "not json", statusText: "", message: "Request failed: 404" },
    { body: "{}", statusText: "", message: "Request failed: 404" },
  ])("fails with $message", async ({ body, statusText, message }) => {
    fetchMock.mockResolvedValue(new Response(body, { status: 404, statusText }));
    const failure = await requestJson("/api/flags/evaluate/x").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(RequestError);
    expect((failure as RequestError).message).toBe(message);
    expect((failure as RequestError).status).toBe(404);
  });
});

describe("a success answer whose body is not JSON", () => {
  let fetchMock: ReturnType<typeof vi.fn<typeof fetch>>;
  let host: FakeHost;
  beforeEach(() => {
    fetchMock = vi.fn<typeof fetch>();
    vi.stubGlobal("fetch", fetchMock);
    host = installFakeHost(null);
  });
  afterEach(() => {
    host.remove();
    vi.unstubAllGlobals();
  });

  const page = () =>
    new Response("<html>Sign in to the hotel wifi</html>", {
      status: 200,
      headers: { "Content-Type": "text/html" },
    });

  it.each([
    { read: "readJson", run: () => readJson(page(), "Failed to load races") },
    {
      read: "readJsonReusingUnchanged",
      run: () => readJsonReusingUnchanged(page(), "Failed to load races"),
    },
    { read: "jsonBody", run: () => jsonBody(page(), "Failed to load races") },
    {
      read: "requestJson",
      message: "Request failed: 200",
      run: () => {
        fetchMock.mockResolvedValue(page());
        return requestJson("/api/flags/evaluate/x");
      },
    },
  ])(
    "fails through $read with the operation's own text",
    async ({ run, message = "Failed to load races" }) => {
      const failure = await run().catch((error: unknown) => error);
      expect(failure).toBeInstanceOf(RequestError);
      expect((failure as Error).message).toBe(message);
    },
  );
});
