// Moves a prepared photo into the campaign's storage: small photos by one PUT
// to a presigned address, large ones (or a resumed upload) in chunks.
import { apiFetch, apiPath } from "../api";
import { abortableWait, PhotoUploadError, ResumableUploadError } from "./photoErrors";
import type { PreparedPhoto } from "./photoPreparation";
import { uploadResumable } from "./resumableUpload";

export const RESUMABLE_FROM_BYTES = 1572864;
export const PRESIGN_RETRY_WAIT_MS = 750;
/** A direct upload that sends nothing for this long is given up as a dropped connection. */
export const STORAGE_STALL_MS = 60_000;

/** What an upload yields: the storage key and public address a submission refers to. */
export interface UploadedPhoto {
  object_key: string;
  public_url: string;
  file_size: number;
  compressed_from?: number;
  content_type: string;
}

export interface UploadPhotoOptions {
  campaignId: string;
  stationId?: number | null;
  prepared: PreparedPhoto;
  signal?: AbortSignal;
  onProgress?: (fraction: number) => void;
  resumeSessionId?: string;
}

interface PresignAnswer {
  upload_url: string;
  object_key: string;
  public_url: string;
}

const aborted = () => new PhotoUploadError("Upload aborted", "ABORTED");

export function usesResumablePath(size: number, resumeSessionId?: string): boolean {
  return size >= RESUMABLE_FROM_BYTES || Boolean(resumeSessionId);
}

function withStation(body: Record<string, unknown>, stationId?: number | null) {
  if (stationId !== undefined && stationId !== null) body.station_id = stationId;
  return body;
}

async function presign(options: UploadPhotoOptions): Promise<PresignAnswer> {
  const { prepared } = options;
  const answer = await apiFetch(
    apiPath`/api/tallyvane/campaigns/${options.campaignId}/uploads/presign`,
    {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      signal: options.signal,
      body: JSON.stringify(
        withStation(
          {
            filename: prepared.filename,
            content_type: prepared.contentType,
            file_size_mb: prepared.blob.size / 1048576,
          },
          options.stationId,
        ),
      ),
    },
  );
  if (answer.ok) return (await answer.json()) as PresignAnswer;
  const text = await answer.json().then(
    (body: { error?: unknown } | null) => (typeof body?.error === "string" ? body.error : ""),
    () => "",
  );
  const message = text || `Presign failed (${answer.status})`;
  const notReady = answer.status === 503 || /(storage |bucket ).*not ready/i.test(text);
  throw new PhotoUploadError(
    message,
    notReady ? "STORAGE_NOT_READY" : "PRESIGN_FAILED",
    answer.status,
  );
}

/** PUT of the bytes to a presigned address, with upload progress and cancellation. No sign-in token. */
export function putToStorage(
  url: string,
  blob: Blob,
  contentType: string,
  signal: AbortSignal | undefined,
  onSent: (sent: number, total: number) => void,
): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(aborted());
      return;
    }
    const request = new XMLHttpRequest();
    let stalled = false;
    let stallTimer: ReturnType<typeof setTimeout> | undefined;
    const watch = () => {
      clearTimeout(stallTimer);
      stallTimer = setTimeout(() => {
        stalled = true;
        request.abort();
      }, STORAGE_STALL_MS);
    };
    const onAbort = () => request.abort();
    signal?.addEventListener("abort", onAbort, { once: true });
    const finish = () => {
      clearTimeout(stallTimer);
      signal?.removeEventListener("abort", onAbort);
    };
    request.open("PUT", url);
    request.setRequestHeader("Content-Type", contentType);
    request.setRequestHeader("x-upsert", "false");
    request.upload.onprogress = (event) => {
      watch();
      if (event.lengthComputable && event.total > 0) onSent(event.loaded, event.total);
    };
    request.onload = () => {
      finish();
      if (request.status >= 200 && request.status < 300) {
        resolve();
        return;
      }
      const text = String(request.responseText ?? "").slice(0, 200);
      const message = `Upload failed (${request.status}): ${text}`;
      const code = /bucket not found/i.test(text) ? "STORAGE_BUCKET_NOT_FOUND" : "UPLOAD_FAILED";
      reject(new PhotoUploadError(message, code, request.status));
    };
    request.onerror = () => {
      finish();
      reject(new PhotoUploadError("Network error during upload", "NETWORK_ERROR"));
    };
    request.onabort = () => {
      finish();
      // A stall is a dropped connection, not the user's cancellation.
      reject(
        stalled && !signal?.aborted
          ? new PhotoUploadError("Network error during upload", "NETWORK_ERROR")
          : aborted(),
      );
    };
    watch();
    request.send(blob);
  });
}

function storageNotReady(failure: unknown): boolean {
  if (!(failure instanceof PhotoUploadError)) return false;
  return (
    failure.code === "STORAGE_NOT_READY" ||
    failure.code === "STORAGE_BUCKET_NOT_FOUND" ||
    /bucket not found|storage bucket is not ready/i.test(failure.message) ||
    failure.status === 503
  );
}

async function uploadPresigned(
  options: UploadPhotoOptions,
  put: typeof putToStorage,
): Promise<UploadedPhoto> {
  const { prepared, signal, onProgress } = options;
  for (let attempt = 1; ; attempt += 1) {
    if (signal?.aborted) throw aborted();
    try {
      const target = await presign(options);
      onProgress?.(0.3);
      await put(target.upload_url, prepared.blob, prepared.contentType, signal, (sent, total) =>
        onProgress?.(0.3 + 0.65 * (sent / total)),
      );
      onProgress?.(0.95);
      try {
        await apiFetch(apiPath`/api/tallyvane/campaigns/${options.campaignId}/uploads/confirm`, {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          signal,
          body: JSON.stringify(
            withStation(
              { object_key: target.object_key, file_size: prepared.blob.size },
              options.stationId,
            ),
          ),
        });
      } catch {
        // The photo is stored; a lost confirmation changes nothing for the submission.
      }
      onProgress?.(1);
      return {
        object_key: target.object_key,
        public_url: target.public_url,
        file_size: prepared.blob.size,
        ...(prepared.compressedFrom !== undefined
          ? { compressed_from: prepared.compressedFrom }
          : {}),
        content_type: prepared.contentType,
      };
    } catch (failure) {
      if (signal?.aborted) throw aborted();
      if (attempt >= 2 || !storageNotReady(failure)) throw failure;
      await abortableWait(PRESIGN_RETRY_WAIT_MS, signal, aborted);
    }
  }
}

/** Uploads a prepared photo by the path its size calls for. */
export async function uploadPhoto(
  options: UploadPhotoOptions,
  put: typeof putToStorage = putToStorage,
): Promise<UploadedPhoto> {
  const { prepared } = options;
  if (!usesResumablePath(prepared.blob.size, options.resumeSessionId)) {
    return uploadPresigned(options, put);
  }
  try {
    const completion = await uploadResumable({
      campaignId: options.campaignId,
      stationId: options.stationId,
      blob: prepared.blob,
      filename: prepared.filename,
      contentType: prepared.contentType,
      resumeSessionId: options.resumeSessionId,
      signal: options.signal,
      onProgress: (progress) => options.onProgress?.(progress.fraction),
    });
    return {
      object_key: completion.object_key,
      public_url: completion.public_url,
      file_size: prepared.blob.size,
      ...(prepared.compressedFrom !== undefined
        ? { compressed_from: prepared.compressedFrom }
        : {}),
      content_type: prepared.contentType,
    };
  } catch (failure) {
    if (failure instanceof ResumableUploadError) {
      if (failure.code === "ABORTED") throw aborted();
      throw new PhotoUploadError(
        failure.message,
        failure.retryable ? "NETWORK_ERROR" : "UPLOAD_FAILED",
      );
    }
    throw failure;
  }
}
