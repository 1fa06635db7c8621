import { afterEach, describe, expect, it, vi } from "vitest";
import { classifyRequest } from "../../api/cacheRules";
import {
  DEMO_READ_ONLY_MESSAGE,
  OCRError,
  confirmOcrResult,
  fetchSubmissionVolume,
  getOcrResult,
  listOcrResults,
  rejectOcrResult,
  saveFormSerial,
} from "./ocrApi";

const server = vi.hoisted(() => ({
  answer: (): Response => new Response("{}"),
  requests: [] as { method: string; path: string; body: unknown }[],
}));

vi.mock("../../api", async (original) => ({
  ...(await original<typeof import("../../api")>()),
  apiFetch: vi.fn(async (path: string, init: RequestInit = {}) => {
    server.requests.push({
      method: init.method ?? "GET",
      path,
      body: typeof init.body === "string" ? JSON.parse(init.body) : undefined,
    });
    return server.answer();
  }),
}));

afterEach(() => {
  server.requests = [];
  server.answer = () => new Response("{}");
});

async function failure(promise: Promise<unknown>): Promise<OCRError> {
  const error = await promise.then(
    () => null,
    (caught: unknown) => caught,
  );
  expect(error).toBeInstanceOf(OCRError);
  return error as OCRError;
}

describe("OCR result list", () => {
  it.each([
    [{}, "/api/ocr/campaigns/c%201/results"],
    [
      { status: "manual_review", search: "  hill ", limit: 100, offset: 0 },
      "/api/ocr/campaigns/c%201/results?status=manual_review&search=hill&limit=100&offset=0",
    ],
    [{ search: "   ", limit: 1000 }, "/api/ocr/campaigns/c%201/results?limit=1000"],
  ])("query %o asks %s", async (query, path) => {
    await listOcrResults("c 1", query);
    expect(server.requests[0].path).toBe(path);
  });

  it.each([
    ["", { results: [] }],
    ["not json", { results: [] }],
    [
      '{"results":[{"id":"a"}],"count":1,"total":9}',
      { results: [{ id: "a" }], count: 1, total: 9 },
    ],
  ])("reads the body %j leniently", async (text, expected) => {
    server.answer = () => new Response(text);
    expect(await listOcrResults("c1")).toEqual(expected);
  });

  it.each([
    ['{"error":"Campaign closed"}', 409, "Campaign closed"],
    ["<html>", 502, "List failed (502)"],
  ])("fails on %s (%d) with %s", async (text, status, message) => {
    server.answer = () => new Response(text, { status });
    const error = await failure(listOcrResults("c1"));
    expect([error.code, error.status, error.message]).toEqual(["LIST_FAILED", status, message]);
  });

  it("answers the demo campaign from its fixtures, filtered and paged", async () => {
    const review = await listOcrResults("demo", { status: "manual_review" });
    expect(review.results.map((r) => r.id)).toEqual(["demo-ocr-1", "demo-ocr-2"]);
    expect(review.results[0]).toMatchObject({
      station_id: 102,
      station_name: "Central Primary School (Stream 2)",
      station_code: "047/001/0002",
      agent_name: "Amina Wanjiku",
      county_name: "Central County",
    });
    const page = await listOcrResults("demo", { search: " RIVERSIDE ", limit: 1, offset: 1 });
    expect(page).toMatchObject({ count: 1, total: 2 });
    expect(page.results.map((r) => r.id)).toEqual(["demo-ocr-5"]); // after demo-ocr-2
    expect(server.requests).toEqual([]);
  });
});

describe("single record and decisions", () => {
  it.each([
    ["get", () => getOcrResult("r1"), "GET_FAILED", "Get OCR result failed (500)"],
    ["confirm", () => confirmOcrResult("r1"), "CONFIRM_FAILED", "Confirm failed (500)"],
    ["reject", () => rejectOcrResult("r1", "x"), "REJECT_FAILED", "Reject failed (500)"],
  ] as const)("%s fails with its code and message", async (_name, run, code, message) => {
    server.answer = () => new Response("", { status: 500 });
    const error = await failure(run());
    expect([error.code, error.status, error.message]).toEqual([code, 500, message]);
  });

  it("sends corrections only when given, and the trimmed reason", async () => {
    await confirmOcrResult("r1");
    await confirmOcrResult("r1", { station_name: "A" } as never);
    await rejectOcrResult("r/1", "  torn  ");
    expect(server.requests).toEqual([
      { method: "PUT", path: "/api/ocr/results/r1/confirm", body: {} },
      {
        method: "PUT",
        path: "/api/ocr/results/r1/confirm",
        body: { corrections: { station_name: "A" } },
      },
      { method: "PUT", path: "/api/ocr/results/r%2F1/reject", body: { reason: "torn" } },
    ]);
  });

  it("answers demo records without a request and refuses their decisions", async () => {
    const detail = await getOcrResult("demo-ocr-4");
    expect(detail.extracted_data?.candidate_votes.map((row) => row.votes)).toEqual([214, 186, 47]);
    expect(detail.final_data).toEqual(detail.extracted_data);
    expect(detail.roster_candidate_names).toHaveLength(3);
    expect((await getOcrResult("demo-ocr-1")).validation_errors?.[0].code).toBe("below_confidence");
    for (const run of [
      () => confirmOcrResult("demo-ocr-1"),
      () => rejectOcrResult("demo-ocr-1", "x"),
    ]) {
      const error = await failure(run());
      expect([error.code, error.status, error.message]).toEqual([
        "DEMO_READ_ONLY",
        403,
        DEMO_READ_ONLY_MESSAGE,
      ]);
    }
    expect(server.requests).toEqual([]);
  });
});

describe("submission reads", () => {
  it("form serial: duplicate answer, and a fixed message on failure", async () => {
    server.answer = () => new Response('{"duplicate":true,"conflicting_station_id":42}');
    expect(await saveFormSerial("c1", "s1", " 0421887 ")).toEqual({
      duplicate: true,
      conflicting_station_id: 42,
    });
    expect(server.requests[0]).toEqual({
      method: "POST",
      path: "/api/tallyvane/campaigns/c1/submissions/s1/form-serial",
      body: { form_serial: "0421887" },
    });
    server.answer = () => new Response('{"error":"internal detail"}', { status: 500 });
    await expect(saveFormSerial("c1", "s1", "1")).rejects.toThrow("Failed to save the form serial");
  });

  it("volume: a missing hours list is empty", async () => {
    server.answer = () => new Response('{"hours":"x"}');
    expect(await fetchSubmissionVolume("c1")).toEqual([]);
    server.answer = () => new Response("", { status: 500 });
    await expect(fetchSubmissionVolume("c1")).rejects.toThrow("Failed to fetch submission volume");
  });
});

describe("response cache", () => {
  it.each([
    "/api/ocr/campaigns/c1/results?limit=1000",
    "/api/ocr/results/r1",
    "/api/tallyvane/campaigns/c1/submissions/volume",
  ])("never keeps %s", (path) => {
    expect(classifyRequest("GET", path)).toBeNull();
  });
});
