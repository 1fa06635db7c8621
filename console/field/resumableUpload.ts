// Chunked, resumable upload of a large photo through the API: each chunk is
// retried on its own with a capped, jittered back-off, an earlier upload is
// continued from what the service already holds, and cancellation reaches
// every request and wait.
import { apiFetch, apiPath } from "../api";
import { abortableWait, ResumableUploadError } from "./photoErrors";

export const DEFAULT_CHUNK_SIZE = 524288;
export const MIN_CHUNK_SIZE = 65536;
export const MAX_CHUNK_SIZE = 4194304;
export const DEFAULT_CHUNK_RETRIES = 4;
/** A chunk carries up to 4 MiB over a slow link: it may take longer than a plain API call. */
export const CHUNK_TIMEOUT_MS = 120_000;

export interface UploadProgress {
  sessionId: string;
  receivedBytes: number;
  totalBytes: number;
  fraction: number;
  chunkIndex: number;
  totalChunks: number;
  phase: "init" | "uploading" | "completing" | "done";
}

export interface ResumableSession {
  session_id: string;
  chunk_size: number;
  total_chunks: number;
  object_key: string;
  expires_at?: string;
  status: string;
  received_chunks?: number[];
}

export interface ResumableCompletion {
  object_key: string;
  public_url: string;
}

export interface ResumableUploadOptions {
  campaignId: string;
  stationId?: number | null;
  blob: Blob;
  filename: string;
  contentType: string;
  resumeSessionId?: string;
  signal?: AbortSignal;
  onProgress?: (progress: UploadProgress) => void;
  chunkSize?: number;
  maxChunkRetries?: number;
  /** Random source for the back-off jitter (0 to 1); tests fix it. */
  random?: () => number;
}

/** The requested chunk size held within the service's limits. */
export function clampChunkSize(size: number): number {
  return Math.min(MAX_CHUNK_SIZE, Math.max(MIN_CHUNK_SIZE, size));
}

/** Byte range [start, end) of chunk `index` for a photo of `total` bytes. */
export function chunkRange(index: number, chunkSize: number, total: number): [number, number] {
  return [index * chunkSize, Math.min((index + 1) * chunkSize, total)];
}

/** Wait before the next attempt after `failures` failed attempts of one chunk. */
export function chunkRetryWait(failures: number, random: () => number = Math.random): number {
  return Math.min(400 * 2 ** (failures - 1) + random() * 200, 8000);
}

const aborted = () => new ResumableUploadError("aborted", "ABORTED");

function throwIfAborted(signal?: AbortSignal): void {
  if (signal?.aborted) throw aborted();
}

async function errorText(answer: Response): Promise<string | null> {
  try {
    const body: unknown = await answer.json();
    if (body && typeof body === "object") {
      const text = (body as { error?: unknown }).error;
      if (typeof text === "string" && text) return text;
    }
  } catch {
    // An unreadable body carries no message.
  }
  return null;
}

/** A request of this upload; a cancelled one fails "ABORTED", any other failure is passed on. */
async function send(
  path: string,
  init: RequestInit,
  signal?: AbortSignal,
  timeoutMs?: number,
): Promise<Response> {
  throwIfAborted(signal);
  try {
    return await apiFetch(path, { ...init, signal }, timeoutMs ? { timeoutMs } : {});
  } catch (failure) {
    if (signal?.aborted) throw aborted();
    throw failure;
  }
}

const uploadsPath = (campaignId: string) =>
  apiPath`/api/tallyvane/campaigns/${campaignId}/uploads/resumable`;

async function readStatus(
  campaignId: string,
  sessionId: string,
  signal?: AbortSignal,
): Promise<ResumableSession> {
  const answer = await send(
    `${uploadsPath(campaignId)}/${encodeURIComponent(sessionId)}`,
    {},
    signal,
  );
  if (!answer.ok) {
    throw new ResumableUploadError(
      `status failed (${answer.status})`,
      "STATUS_FAILED",
      answer.status >= 500,
    );
  }
  return (await answer.json()) as ResumableSession;
}

async function initSession(options: ResumableUploadOptions, total: number, chunkSize: number) {
  const body: Record<string, unknown> = {
    filename: options.filename,
    content_type: options.contentType,
    total_size: total,
    chunk_size: chunkSize,
  };
  if (options.stationId !== undefined && options.stationId !== null)
    body.station_id = options.stationId;
  const answer = await send(
    `${uploadsPath(options.campaignId)}/init`,
    { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) },
    options.signal,
  );
  if (!answer.ok) {
    throw new ResumableUploadError(
      (await errorText(answer)) ?? `init failed (${answer.status})`,
      "INIT_FAILED",
      answer.status >= 500,
    );
  }
  return (await answer.json()) as ResumableSession;
}

async function sendChunk(
  options: ResumableUploadOptions,
  session: ResumableSession,
  index: number,
  bytes: Blob,
): Promise<void> {
  const { signal } = options;
  const attempts = (options.maxChunkRetries ?? DEFAULT_CHUNK_RETRIES) + 1;
  const path = `${uploadsPath(options.campaignId)}/${encodeURIComponent(session.session_id)}/chunks/${index}`;
  let last: unknown = null;
  for (let attempt = 1; attempt <= attempts; attempt += 1) {
    throwIfAborted(signal);
    try {
      const answer = await send(
        path,
        {
          method: "PUT",
          headers: {
            "Content-Type": "application/octet-stream",
            "X-Upload-Chunk-Type": options.contentType,
          },
          body: bytes,
        },
        signal,
        CHUNK_TIMEOUT_MS,
      );
      if (answer.ok) return;
      const status = answer.status;
      if (status >= 400 && status <= 499 && status !== 408 && status !== 429) {
        throw new ResumableUploadError(
          (await errorText(answer)) ?? `chunk ${index} rejected (${status})`,
          "CHUNK_REJECTED",
        );
      }
      last = new ResumableUploadError(`chunk ${index} failed (${status})`, "CHUNK_FAILED", true);
    } catch (failure) {
      if (failure instanceof ResumableUploadError) throw failure;
      last = failure;
    }
    if (attempt < attempts)
      await abortableWait(chunkRetryWait(attempt, options.random), signal, aborted);
  }
  throw last ?? new ResumableUploadError("chunk upload failed", "CHUNK_FAILED", true);
}

/** Uploads `blob` in chunks and returns the service's completion record. */
export async function uploadResumable(
  options: ResumableUploadOptions,
): Promise<ResumableCompletion> {
  const { campaignId, blob, signal, onProgress } = options;
  const total = blob.size;
  const requested = clampChunkSize(options.chunkSize ?? DEFAULT_CHUNK_SIZE);

  let session: ResumableSession | null = null;
  if (options.resumeSessionId) {
    try {
      const earlier = await readStatus(campaignId, options.resumeSessionId, signal);
      if (earlier.status === "active") session = earlier;
    } catch (failure) {
      if (failure instanceof ResumableUploadError && failure.code === "ABORTED") throw failure;
      session = null;
    }
  }
  session ??= await initSession(options, total, requested);

  const report = (progress: Omit<UploadProgress, "sessionId" | "totalBytes" | "totalChunks">) =>
    onProgress?.({
      sessionId: session.session_id,
      totalBytes: total,
      totalChunks: session.total_chunks,
      ...progress,
    });
  report({ phase: "init", receivedBytes: 0, fraction: 0, chunkIndex: 0 });

  const done = new Set<number>();
  if (options.resumeSessionId) {
    const status = await readStatus(campaignId, session.session_id, signal);
    for (const index of status.received_chunks ?? []) done.add(index);
  }

  const chunkSize = session.chunk_size;
  for (let index = 0; index < session.total_chunks; index += 1) {
    throwIfAborted(signal);
    if (done.has(index)) continue;
    const [start, end] = chunkRange(index, chunkSize, total);
    await sendChunk(options, session, index, blob.slice(start, end));
    const receivedBytes = Math.min((index + 1) * chunkSize, total);
    report({
      phase: "uploading",
      receivedBytes,
      fraction: total > 0 ? receivedBytes / total : 1,
      chunkIndex: index,
    });
  }

  const last = {
    receivedBytes: total,
    fraction: 1,
    chunkIndex: Math.max(0, session.total_chunks - 1),
  };
  report({ phase: "completing", ...last });
  const answer = await send(
    `${uploadsPath(campaignId)}/${encodeURIComponent(session.session_id)}/complete`,
    { method: "POST" },
    signal,
  );
  if (!answer.ok) {
    throw new ResumableUploadError(
      (await errorText(answer)) ?? `complete failed (${answer.status})`,
      "COMPLETE_FAILED",
      answer.status !== 409 && answer.status >= 500,
    );
  }
  const completion = (await answer.json()) as ResumableCompletion;
  report({ phase: "done", ...last });
  return completion;
}
