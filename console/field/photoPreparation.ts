// Turns a picked picture into a photo the service stores: checks the file,
// and re-encodes large, PNG or unusual pictures as a downscaled JPEG.
import { PhotoUploadError } from "./photoErrors";

export const ACCEPTED_PHOTO_TYPES = ["image/jpeg", "image/png", "image/webp"] as const;
export const MAX_SOURCE_BYTES = 31457280;
export const REENCODE_ABOVE_BYTES = 1572864;
export const MAX_PREPARED_BYTES = 10485760;
export const DEFAULT_MAX_DIMENSION = 2048;
export const DEFAULT_JPEG_QUALITY = 0.82;

export interface PreparedPhoto {
  blob: Blob;
  contentType: string;
  originalBytes: number;
  /** Size of the chosen file; present only when the photo was re-encoded. */
  compressedFrom?: number;
  filename: string;
}

export interface CompressedPhoto {
  blob: Blob;
  originalBytes: number;
  compressedBytes: number;
  width: number;
  height: number;
}

export interface PhotoOptions {
  maxDimension?: number;
  jpegQuality?: number;
}

/** The picture's size after fitting its longer side into `maxDimension`. */
export function fittedSize(
  width: number,
  height: number,
  maxDimension: number,
): { width: number; height: number } {
  const longer = Math.max(width, height);
  if (longer <= maxDimension) return { width, height };
  const scale = maxDimension / longer;
  return { width: Math.round(width * scale), height: Math.round(height * scale) };
}

/** Whether a file must be re-encoded before upload. */
export function needsReencoding(file: Blob): boolean {
  return (
    !(ACCEPTED_PHOTO_TYPES as readonly string[]).includes(file.type) ||
    file.size > REENCODE_ABOVE_BYTES ||
    file.type === "image/png"
  );
}

type Drawable = { source: CanvasImageSource; width: number; height: number; release: () => void };

async function decodeWithBitmap(file: Blob): Promise<Drawable | null> {
  if (typeof createImageBitmap !== "function") return null;
  try {
    const bitmap = await createImageBitmap(file);
    return {
      source: bitmap,
      width: bitmap.width,
      height: bitmap.height,
      release: () => bitmap.close(),
    };
  } catch {
    return null;
  }
}

function decodeWithImageElement(file: Blob): Promise<Drawable> {
  return new Promise((resolve, reject) => {
    const address = URL.createObjectURL(file);
    const image = new Image();
    image.onload = () => {
      URL.revokeObjectURL(address);
      resolve({
        source: image,
        width: image.naturalWidth,
        height: image.naturalHeight,
        release: () => undefined,
      });
    };
    image.onerror = () => {
      URL.revokeObjectURL(address);
      reject(new PhotoUploadError("Failed to decode image", "DECODE_FAILED"));
    };
    image.src = address;
  });
}

function encodeJpeg(canvas: HTMLCanvasElement, quality: number): Promise<Blob | null> {
  return new Promise((resolve) => canvas.toBlob(resolve, "image/jpeg", quality));
}

/** Re-encodes a picture as JPEG, its longer side at most `maxDimension`. */
export async function compressPhoto(
  file: Blob,
  { maxDimension = DEFAULT_MAX_DIMENSION, jpegQuality = DEFAULT_JPEG_QUALITY }: PhotoOptions = {},
): Promise<CompressedPhoto> {
  let picture = await decodeWithBitmap(file);
  if (!picture) {
    try {
      picture = await decodeWithImageElement(file);
    } catch {
      throw new PhotoUploadError("Failed to decode image", "DECODE_FAILED");
    }
  }
  const size = fittedSize(picture.width, picture.height, maxDimension);
  const canvas = document.createElement("canvas");
  canvas.width = size.width;
  canvas.height = size.height;
  let context: CanvasRenderingContext2D | null;
  try {
    context = canvas.getContext("2d");
  } catch {
    context = null;
  }
  if (!context) {
    picture.release();
    throw new PhotoUploadError("Browser does not support canvas 2D", "NO_CANVAS");
  }
  context.drawImage(picture.source, 0, 0, size.width, size.height);
  picture.release();
  const blob = await encodeJpeg(canvas, jpegQuality);
  if (!blob || blob.size === 0) {
    throw new PhotoUploadError("Canvas encoded empty blob", "ENCODE_FAILED");
  }
  return {
    blob,
    originalBytes: file.size,
    compressedBytes: blob.size,
    width: size.width,
    height: size.height,
  };
}

function megabytes(bytes: number): string {
  return (bytes / 1048576).toFixed(1);
}

/** Checks a picked file and prepares it for upload. */
export async function preparePhoto(
  file: File | null | undefined,
  options: PhotoOptions = {},
  compress: typeof compressPhoto = compressPhoto,
): Promise<PreparedPhoto> {
  if (!file) throw new PhotoUploadError("No file selected", "NO_FILE");
  if (!file.type.startsWith("image/")) {
    throw new PhotoUploadError("Only image files are accepted", "INVALID_TYPE");
  }
  if (file.size > MAX_SOURCE_BYTES) {
    throw new PhotoUploadError(
      `File too large (${megabytes(file.size)}MB). Please use your camera's standard quality.`,
      "FILE_TOO_LARGE",
    );
  }
  const filename = file.name || `form34a-${Date.now()}.jpg`;
  let prepared: PreparedPhoto;
  if (needsReencoding(file)) {
    const compressed = await compress(file, options);
    prepared = {
      blob: compressed.blob,
      contentType: "image/jpeg",
      originalBytes: file.size,
      compressedFrom: file.size,
      filename,
    };
  } else {
    prepared = { blob: file, contentType: file.type, originalBytes: file.size, filename };
  }
  if (prepared.blob.size > MAX_PREPARED_BYTES) {
    throw new PhotoUploadError(
      "Compressed photo still exceeds 10MB. Try a shorter capture distance.",
      "COMPRESSED_TOO_LARGE",
    );
  }
  return prepared;
}
