// The form control that captures the results form photo: picks or drops a
// picture, prepares it, uploads it with progress, and keeps it on the device
// instead when it cannot be uploaded now.
import { Camera, Check, CloudOff, ImageUp, X } from "lucide-react";
import { useEffect, useRef, useState, type DragEvent } from "react";
import { Button, cx } from "../shared";
import { PhotoUploadError } from "./photoErrors";
import { preparePhoto, type PreparedPhoto } from "./photoPreparation";
import { RESUMABLE_FROM_BYTES, uploadPhoto, type UploadedPhoto } from "./photoUpload";

export type PhotoPanelState =
  "idle" | "compressing" | "uploading" | "done" | "error" | "offline_ready";

export interface LocalCapture {
  blob: Blob;
  content_type: string;
  filename: string;
  file_size: number;
  compressed_from?: number;
}

export interface PhotoCapturePanelProps {
  campaignId: string;
  stationId?: number | null;
  value?: UploadedPhoto | null;
  onUploaded: (photo: UploadedPhoto) => void;
  onCleared: () => void;
  onLocalCapture?: (photo: LocalCapture) => void;
  offline: boolean;
  helperText: string;
  /** Replaceable for tests. */
  upload?: typeof uploadPhoto;
}

const ACCEPT = "image/jpeg,image/png,image/webp";

/** "{n}B", "{n}KB" or "{n}MB" as the panel writes sizes. */
export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes}B`;
  if (bytes < 1048576) return `${Math.round(bytes / 1024)}KB`;
  return `${(bytes / 1048576).toFixed(1)}MB`;
}

/** Failures that can wait for a connection: the photo then stays on the device. */
export function canWaitForConnection(failure: unknown): boolean {
  if (failure instanceof PhotoUploadError) {
    if (failure.code === "NETWORK_ERROR" || failure.code === "UPLOAD_FAILED") return true;
    if (failure.code === "STORAGE_NOT_READY") return true;
    return failure.code === "PRESIGN_FAILED" && (failure.status ?? 0) >= 500;
  }
  // Anything else got no answer at all (a failed request before any response).
  return failure instanceof TypeError || (failure instanceof Error && !("status" in failure));
}

export function UploadProgressBar({
  progress,
  phase,
  resumable,
}: {
  progress: number;
  phase: "compressing" | "uploading";
  resumable: boolean;
}) {
  const percent = Math.min(100, Math.max(0, Math.round(progress * 100)));
  const label = phase === "compressing" ? "Preparing photo…" : `Uploading · ${percent}%`;
  return (
    <div className="w-full max-w-xs space-y-1.5 text-center">
      <div
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
        aria-label={label}
        data-testid="upload-progress"
        data-phase={phase}
        data-resumable={resumable ? "true" : "false"}
        className="h-2 w-full overflow-hidden rounded-full bg-muted"
      >
        <div
          className="h-full rounded-full bg-primary transition-all"
          style={{ width: `${Math.max(4, percent)}%` }}
        />
      </div>
      <p data-testid="upload-progress-label" className="text-xs font-medium text-foreground">
        {label}
      </p>
      {phase === "uploading" && resumable && (
        <p className="text-xs text-muted-foreground">
          Upload will resume automatically if your connection drops.
        </p>
      )}
    </div>
  );
}

export function PhotoCapturePanel({
  campaignId,
  stationId,
  value,
  onUploaded,
  onCleared,
  onLocalCapture,
  offline,
  helperText,
  upload = uploadPhoto,
}: PhotoCapturePanelProps) {
  const [state, setState] = useState<PhotoPanelState>(value ? "done" : "idle");
  const [progress, setProgress] = useState(value ? 1 : 0);
  const [error, setError] = useState<string | null>(null);
  const [preview, setPreview] = useState<string | null>(value?.public_url ?? null);
  const [chosenSize, setChosenSize] = useState<number | null>(null);
  const [preparedSize, setPreparedSize] = useState<number | null>(null);
  const [dragging, setDragging] = useState(false);
  const localPreview = useRef<string | null>(null);
  const cancel = useRef<AbortController | null>(null);
  const cameraInput = useRef<HTMLInputElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  const releasePreview = () => {
    if (localPreview.current) URL.revokeObjectURL(localPreview.current);
    localPreview.current = null;
  };

  useEffect(() => {
    if (value?.public_url)
      setPreview((shown) => (shown === localPreview.current ? shown : value.public_url));
  }, [value?.public_url]);

  useEffect(
    () => () => {
      cancel.current?.abort();
      releasePreview();
    },
    [],
  );

  const busy = state === "compressing" || state === "uploading";

  async function handleFile(file: File | undefined) {
    if (!file || busy) return;
    setError(null);
    setChosenSize(file.size);
    releasePreview();
    const address = URL.createObjectURL(file);
    localPreview.current = address;
    setPreview(address);
    setState("compressing");
    setProgress(0.05);
    const controller = new AbortController();
    cancel.current?.abort();
    cancel.current = controller;

    let prepared: PreparedPhoto;
    try {
      prepared = await preparePhoto(file);
    } catch (failure) {
      if (controller.signal.aborted) return;
      setState("error");
      setError(
        failure instanceof Error && failure.message ? failure.message : "Compression failed",
      );
      return;
    }
    if (controller.signal.aborted) return;
    setPreparedSize(prepared.blob.size);
    setProgress(0.2);
    const keepOnDevice = () => {
      onLocalCapture?.({
        blob: prepared.blob,
        content_type: prepared.contentType,
        filename: prepared.filename,
        file_size: prepared.blob.size,
        ...(prepared.compressedFrom !== undefined
          ? { compressed_from: prepared.compressedFrom }
          : {}),
      });
      setState("offline_ready");
      setProgress(1);
    };
    if (offline) {
      keepOnDevice();
      return;
    }
    setState("uploading");
    try {
      const uploaded = await upload({
        campaignId,
        stationId,
        prepared,
        signal: controller.signal,
        onProgress: (fraction) => {
          if (!controller.signal.aborted) setProgress(fraction);
        },
      });
      if (controller.signal.aborted) return;
      setState("done");
      setProgress(1);
      onUploaded(uploaded);
    } catch (failure) {
      if (controller.signal.aborted) return;
      if (onLocalCapture && canWaitForConnection(failure)) {
        keepOnDevice();
        return;
      }
      setState("error");
      setError(failure instanceof Error && failure.message ? failure.message : "Upload failed");
    }
  }

  // A picker keeps its value: choosing the same file again would change nothing.
  function emptyPickers() {
    if (cameraInput.current) cameraInput.current.value = "";
    if (fileInput.current) fileInput.current.value = "";
  }

  function clear() {
    cancel.current?.abort();
    cancel.current = null;
    releasePreview();
    setPreview(null);
    setState("idle");
    setProgress(0);
    setError(null);
    setChosenSize(null);
    setPreparedSize(null);
    emptyPickers();
    onCleared();
  }

  function retry() {
    setError(null);
    setState("idle");
    setProgress(0);
    emptyPickers();
    cameraInput.current?.click();
  }

  function onDrop(event: DragEvent<HTMLDivElement>) {
    event.preventDefault();
    setDragging(false);
    void handleFile(event.dataTransfer.files?.[0]);
  }

  const resumable = (preparedSize ?? 0) >= RESUMABLE_FROM_BYTES;
  const uploadedSize = value?.file_size ?? preparedSize;

  return (
    <div className="space-y-3">
      <div className="flex items-baseline justify-between gap-2">
        <span className="text-sm font-medium text-foreground">results form photo</span>
        <span className="font-mono text-xs text-muted-foreground">
          JPEG / PNG / WebP · max 10MB
        </span>
      </div>
      <div
        data-testid="photo-upload-dropzone"
        onDragOver={(event) => {
          event.preventDefault();
          setDragging(true);
        }}
        onDragLeave={() => setDragging(false)}
        onDrop={onDrop}
        className={cx(
          "relative flex min-h-[200px] items-center justify-center overflow-hidden rounded-lg border-2 bg-muted/40",
          preview ? "border-solid" : "border-dashed",
          dragging ? "border-primary" : error ? "border-destructive" : "border-border",
        )}
      >
        {preview ? (
          <>
            <img
              src={preview}
              alt="results form preview"
              className="max-h-[420px] w-full object-contain"
            />
            {busy && (
              <div className="absolute inset-0 flex items-center justify-center bg-background/70 p-6">
                <UploadProgressBar
                  progress={progress}
                  phase={state === "compressing" ? "compressing" : "uploading"}
                  resumable={resumable}
                />
              </div>
            )}
            {state === "done" && (
              <span
                data-testid="photo-upload-done"
                className="absolute top-3 right-3 inline-flex items-center gap-1 rounded-full bg-success px-2.5 py-1 text-xs font-medium text-success-foreground"
              >
                <Check className="size-3.5" aria-hidden /> Uploaded
              </span>
            )}
            {state === "offline_ready" && (
              <span
                data-testid="photo-upload-offline"
                className="absolute top-3 right-3 inline-flex items-center gap-1 rounded-full bg-warning px-2.5 py-1 text-xs font-medium text-warning-foreground"
              >
                <CloudOff className="size-3.5" aria-hidden /> Saved - will upload when online
              </span>
            )}
          </>
        ) : (
          <div className="flex flex-col items-center gap-2 p-6 text-center">
            <Camera className="size-10 text-muted-foreground" strokeWidth={1.5} aria-hidden />
            <p className="text-sm font-medium text-foreground">Capture the results form clearly</p>
            <p className="text-xs text-muted-foreground">
              Well-lit. All numbers visible. Hold phone steady.
            </p>
          </div>
        )}
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <Button
          data-testid="photo-upload-camera"
          disabled={busy}
          onClick={() => cameraInput.current?.click()}
        >
          <Camera className="size-4" aria-hidden />
          {preview ? "Retake photo" : "Take photo"}
        </Button>
        <Button
          data-testid="photo-upload-choose"
          variant="outline"
          disabled={busy}
          onClick={() => fileInput.current?.click()}
        >
          <ImageUp className="size-4" aria-hidden />
          Choose file
        </Button>
        {preview && !busy && (
          <Button
            data-testid="photo-upload-clear"
            variant="ghost"
            aria-label="Remove photo"
            onClick={clear}
          >
            <X className="size-4" aria-hidden />
            Remove
          </Button>
        )}
        <input
          ref={cameraInput}
          data-testid="photo-upload-camera-input"
          type="file"
          accept={ACCEPT}
          capture="environment"
          className="hidden"
          onChange={(event) => void handleFile(event.target.files?.[0])}
        />
        <input
          ref={fileInput}
          data-testid="photo-upload-file-input"
          type="file"
          accept={ACCEPT}
          className="hidden"
          onChange={(event) => void handleFile(event.target.files?.[0])}
        />
      </div>
      {error ? (
        <div
          role="alert"
          data-testid="photo-upload-error"
          className="rounded-md border border-destructive/40 bg-destructive/5 px-3 py-2 text-sm text-destructive"
        >
          {error}{" "}
          <button type="button" className="cursor-pointer font-medium underline" onClick={retry}>
            Try again
          </button>
        </div>
      ) : state === "done" && value ? (
        <p data-testid="photo-upload-meta" className="text-xs text-muted-foreground">
          {formatBytes(uploadedSize ?? value.file_size)}
          {value.compressed_from !== undefined && chosenSize !== null
            ? ` · compressed from ${formatBytes(chosenSize)}`
            : ""}
        </p>
      ) : state === "offline_ready" ? (
        <p data-testid="photo-upload-offline-hint" className="text-xs text-warning">
          Photo is compressed and saved on this device. Sync will finish once you’re back online.
        </p>
      ) : state !== "done" ? (
        <p className="text-xs text-muted-foreground">{helperText}</p>
      ) : null}
    </div>
  );
}
