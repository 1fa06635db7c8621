import { afterEach, describe, expect, it, vi } from "vitest";
import { PhotoUploadError } from "./photoErrors";
import { uploadPhoto } from "./photoUpload";
import {
  chunkRange,
  chunkRetryWait,
  clampChunkSize,
  uploadResumable,
  type UploadProgress,
} from "./resumableUpload";

vi.mock("../api", async (importOriginal) =>
  (await import("./testApi")).withPlainFetch(importOriginal),
);

const BASE = "http://127.0.0.1:8787/api/tallyvane/campaigns/c1/uploads";

interface Call {
  method: string;
  path: string;
  body?: unknown;
  headers: Headers;
}

/** A stand-in service: `answer` decides each reply; calls are recorded. */
function stubService(answer: (call: Call, calls: Call[]) => Response | Promise<Response>) {
  const calls: Call[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit = {}) => {
      if (init.signal?.aborted) throw new DOMException("aborted", "AbortError");
      const call: Call = {
        method: (init.method ?? "GET").toUpperCase(),
        path: url.replace(BASE, ""),
        body: init.body,
        headers: new Headers(init.headers),
      };
      calls.push(call);
      return answer(call, calls);
    }),
  );
  return calls;
}

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

const session = (over: Record<string, unknown> = {}) => ({
  session_id: "s1",
  chunk_size: 65536,
  total_chunks: 3,
  object_key: "k",
  status: "active",
  ...over,
});

const completion = { object_key: "c1/k.jpg", public_url: "http://x/k.jpg" };

function happyService(over: (call: Call) => Response | undefined = () => undefined) {
  return stubService((call) => {
    const special = over(call);
    if (special) return special;
    if (call.path === "/resumable/init") return json(session());
    if (call.path.includes("/chunks/")) return new Response(null, { status: 204 });
    if (call.path.endsWith("/complete")) return json(completion);
    return json(session({ received_chunks: [] }));
  });
}

const photo = (size: number) => new Blob([new Uint8Array(size)], { type: "image/jpeg" });

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("chunk arithmetic", () => {
  it.each([
    [10000, 65536],
    [65536, 65536],
    [524288, 524288],
    [4194304, 4194304],
    [8388608, 4194304],
  ])("a requested chunk size of %i becomes %i", (requested, expected) => {
    expect(clampChunkSize(requested)).toBe(expected);
  });

  it.each([
    [0, 100, 250, [0, 100]],
    [2, 100, 250, [200, 250]],
    [1, 100, 200, [100, 200]],
  ])("chunk %i of size %i over %i bytes covers %j", (index, size, total, range) => {
    expect(chunkRange(index, size, total)).toEqual(range);
  });

  it.each([
    [1, 0, 400],
    [1, 1, 600],
    [2, 0.5, 900],
    [4, 1, 3400],
    [6, 0, 8000],
    [7, 1, 8000],
  ])("after %i failures with jitter %f the wait is %i ms", (failures, random, wait) => {
    expect(chunkRetryWait(failures, () => random)).toBe(wait);
  });
});

describe("uploadResumable", () => {
  it("splits by the service's chunk size, sends the chunk type and reports progress to completion", async () => {
    const calls = happyService();
    const progress: UploadProgress[] = [];
    const result = await uploadResumable({
      campaignId: "c1",
      stationId: 7,
      blob: photo(150000),
      filename: "f.jpg",
      contentType: "image/jpeg",
      chunkSize: 1000,
      onProgress: (p) => progress.push(p),
    });
    expect(result).toEqual(completion);
    const init = JSON.parse(String(calls[0].body));
    expect(init).toMatchObject({ chunk_size: 65536, total_size: 150000, station_id: 7 });
    const chunks = calls.filter((c) => c.path.includes("/chunks/"));
    expect(chunks.map((c) => [c.path.split("/").pop(), (c.body as Blob).size])).toEqual([
      ["0", 65536],
      ["1", 65536],
      ["2", 18928],
    ]);
    expect(chunks[0].headers.get("X-Upload-Chunk-Type")).toBe("image/jpeg");
    expect(chunks[0].headers.get("Content-Type")).toBe("application/octet-stream");
    expect(progress.map((p) => [p.phase, p.receivedBytes])).toEqual([
      ["init", 0],
      ["uploading", 65536],
      ["uploading", 131072],
      ["uploading", 150000],
      ["completing", 150000],
      ["done", 150000],
    ]);
  });

  it("continues an active earlier upload and skips the chunks the service holds", async () => {
    const calls = happyService((call) =>
      call.method === "GET" ? json(session({ received_chunks: [0, 2] })) : undefined,
    );
    await uploadResumable({
      campaignId: "c1",
      stationId: 7,
      blob: photo(150000),
      filename: "f.jpg",
      contentType: "image/jpeg",
      resumeSessionId: "s1",
    });
    expect(calls.some((c) => c.path === "/resumable/init")).toBe(false);
    expect(calls.filter((c) => c.path.includes("/chunks/")).map((c) => c.path)).toEqual([
      "/resumable/s1/chunks/1",
    ]);
  });

  it("starts a new upload when the earlier one is no longer active", async () => {
    const calls = happyService((call) =>
      call.method === "GET" && call.path === "/resumable/old"
        ? json(session({ status: "completed" }))
        : undefined,
    );
    await uploadResumable({
      campaignId: "c1",
      blob: photo(150000),
      filename: "f.jpg",
      contentType: "image/jpeg",
      resumeSessionId: "old",
    });
    expect(calls.filter((c) => c.path === "/resumable/init")).toHaveLength(1);
    expect(JSON.parse(String(calls[1].body))).not.toHaveProperty("station_id");
  });

  it("retries a chunk answered 429, 408 or 5xx, waiting the back-off between attempts", async () => {
    vi.useFakeTimers();
    const failures = [429, 408, 503];
    const calls = happyService((call) =>
      call.path.endsWith("/chunks/0") && failures.length
        ? new Response(null, { status: failures.shift() })
        : undefined,
    );
    const done = uploadResumable({
      campaignId: "c1",
      blob: photo(1000),
      filename: "f.jpg",
      contentType: "image/jpeg",
      random: () => 0,
    });
    await vi.runAllTimersAsync();
    await expect(done).resolves.toEqual(completion);
    expect(calls.filter((c) => c.path.endsWith("/chunks/0"))).toHaveLength(4);
  });

  it("fails at once with CHUNK_REJECTED on a 413", async () => {
    const calls = happyService((call) =>
      call.path.includes("/chunks/") ? json({ error: "chunk too large" }, 413) : undefined,
    );
    await expect(
      uploadResumable({
        campaignId: "c1",
        blob: photo(1000),
        filename: "f",
        contentType: "image/jpeg",
      }),
    ).rejects.toMatchObject({
      name: "ResumableUploadError",
      code: "CHUNK_REJECTED",
      retryable: false,
      message: "chunk too large",
    });
    expect(calls.filter((c) => c.path.includes("/chunks/"))).toHaveLength(1);
  });

  it("gives up after five attempts with the last failure, retryable", async () => {
    vi.useFakeTimers();
    happyService((call) =>
      call.path.includes("/chunks/") ? new Response(null, { status: 502 }) : undefined,
    );
    const done = uploadResumable({
      campaignId: "c1",
      blob: photo(1000),
      filename: "f",
      contentType: "image/jpeg",
    });
    const outcome = expect(done).rejects.toMatchObject({
      code: "CHUNK_FAILED",
      retryable: true,
      message: "chunk 0 failed (502)",
    });
    await vi.runAllTimersAsync();
    await outcome;
  });

  it("a cancellation during a retry wait fails ABORTED at once", async () => {
    vi.useFakeTimers();
    const calls = happyService((call) =>
      call.path.includes("/chunks/") ? new Response(null, { status: 500 }) : undefined,
    );
    const controller = new AbortController();
    const done = uploadResumable({
      campaignId: "c1",
      blob: photo(1000),
      filename: "f",
      contentType: "image/jpeg",
      signal: controller.signal,
    });
    const outcome = expect(done).rejects.toMatchObject({ code: "ABORTED", message: "aborted" });
    await vi.advanceTimersByTimeAsync(10);
    controller.abort();
    await outcome;
    expect(calls.filter((c) => c.path.includes("/chunks/"))).toHaveLength(1);
  });

  it.each([
    [409, false],
    [502, true],
    // The service's full disk: the upload waits and is sent again later.
    [507, true],
    [400, false],
  ])("a completion answered %i is retryable: %s", async (status, retryable) => {
    happyService((call) =>
      call.path.endsWith("/complete") ? new Response("{}", { status }) : undefined,
    );
    await expect(
      uploadResumable({
        campaignId: "c1",
        blob: photo(1000),
        filename: "f",
        contentType: "image/jpeg",
      }),
    ).rejects.toMatchObject({
      code: "COMPLETE_FAILED",
      retryable,
      message: `complete failed (${status})`,
    });
  });
});

describe("uploadPhoto", () => {
  const prepared = (size: number) => ({
    blob: photo(size),
    contentType: "image/jpeg",
    originalBytes: size,
    filename: "f.jpg",
  });

  it("takes the resumable path from 1572864 bytes and turns its failures into photo errors", async () => {
    const calls = happyService((call) =>
      call.path === "/resumable/init" ? json({ error: "no space" }, 500) : undefined,
    );
    const failure = await uploadPhoto({ campaignId: "c1", prepared: prepared(1572864) }).catch(
      (e: unknown) => e,
    );
    expect(failure).toBeInstanceOf(PhotoUploadError);
    expect(failure).toMatchObject({ code: "NETWORK_ERROR", message: "no space" });
    expect(calls[0].path).toBe("/resumable/init");
  });

  it("takes the presigned path below 1572864 bytes: PUT, confirm, and a failed confirmation is ignored", async () => {
    const calls = happyService((call) => {
      if (call.path === "/presign")
        return json({ upload_url: "http://s/put", object_key: "k1", public_url: "http://s/k1" });
      if (call.path === "/confirm") throw new TypeError("Failed to fetch");
      return undefined;
    });
    const progress: number[] = [];
    const put = vi.fn(
      async (
        _url: string,
        _blob: Blob,
        _type: string,
        _signal: AbortSignal | undefined,
        onSent: (a: number, b: number) => void,
      ) => {
        onSent(50, 100);
      },
    );
    const result = await uploadPhoto(
      {
        campaignId: "c1",
        stationId: 3,
        prepared: prepared(1572863),
        onProgress: (f) => progress.push(f),
      },
      put,
    );
    expect(result).toEqual({
      object_key: "k1",
      public_url: "http://s/k1",
      file_size: 1572863,
      content_type: "image/jpeg",
    });
    expect(put).toHaveBeenCalledWith(
      "http://s/put",
      expect.any(Blob),
      "image/jpeg",
      undefined,
      expect.any(Function),
    );
    expect(progress).toEqual([0.3, 0.625, 0.95, 1]);
    expect(JSON.parse(String(calls[0].body))).toMatchObject({
      station_id: 3,
      file_size_mb: 1572863 / 1048576,
    });
  });

  it("asks a second time 750 ms after storage was not ready, then gives up with STORAGE_NOT_READY", async () => {
    vi.useFakeTimers();
    const calls = happyService((call) => (call.path === "/presign" ? json({}, 503) : undefined));
    const done = uploadPhoto({ campaignId: "c1", prepared: prepared(1000) }, vi.fn());
    const outcome = expect(done).rejects.toMatchObject({
      code: "STORAGE_NOT_READY",
      status: 503,
      message: "Presign failed (503)",
    });
    await vi.advanceTimersByTimeAsync(749);
    expect(calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    await outcome;
    expect(calls).toHaveLength(2);
  });

  it("does not ask again after an ordinary presign refusal", async () => {
    const calls = happyService((call) =>
      call.path === "/presign" ? json({ error: "station not assigned" }, 403) : undefined,
    );
    await expect(
      uploadPhoto({ campaignId: "c1", prepared: prepared(1000) }, vi.fn()),
    ).rejects.toMatchObject({
      code: "PRESIGN_FAILED",
      status: 403,
      message: "station not assigned",
    });
    expect(calls).toHaveLength(1);
  });
});
