// Failures of photo preparation and upload. Callers branch on `code`.

export type PhotoUploadErrorCode =
  | "NO_FILE"
  | "INVALID_TYPE"
  | "FILE_TOO_LARGE"
  | "COMPRESSED_TOO_LARGE"
  | "NO_CANVAS"
  | "DECODE_FAILED"
  | "ENCODE_FAILED"
  | "STORAGE_NOT_READY"
  | "PRESIGN_FAILED"
  | "NETWORK_ERROR"
  | "ABORTED"
  | "STORAGE_BUCKET_NOT_FOUND"
  | "UPLOAD_FAILED";

export class PhotoUploadError extends Error {
  readonly code: PhotoUploadErrorCode;
  readonly status?: number;

  constructor(message: string, code: PhotoUploadErrorCode, status?: number) {
    super(message);
    this.name = "PhotoUploadError";
    this.code = code;
    if (status !== undefined) this.status = status;
  }
}

export type ResumableUploadErrorCode =
  | "INIT_FAILED"
  | "STATUS_FAILED"
  | "CHUNK_REJECTED"
  | "CHUNK_FAILED"
  | "COMPLETE_FAILED"
  | "ABORTED";

export class ResumableUploadError extends Error {
  readonly code: ResumableUploadErrorCode;
  readonly retryable: boolean;

  constructor(message: string, code: ResumableUploadErrorCode, retryable = false) {
    super(message);
    this.name = "ResumableUploadError";
    this.code = code;
    this.retryable = retryable;
  }
}

/**
 * Resolves after `ms`, or rejects with `onAbort()` as soon as the signal is
 * cancelled (also when it already is).
 */
export function abortableWait(ms: number, signal: AbortSignal | undefined, onAbort: () => Error) {
  return new Promise<void>((resolve, reject) => {
    if (signal?.aborted) {
      reject(onAbort());
      return;
    }
    const stop = () => {
      clearTimeout(timer);
      reject(onAbort());
    };
    const timer = setTimeout(() => {
      signal?.removeEventListener("abort", stop);
      resolve();
    }, ms);
    signal?.addEventListener("abort", stop, { once: true });
  });
}
