import { describe, expect, it, vi } from "vitest";
import { fittedSize, preparePhoto, type CompressedPhoto } from "./photoPreparation";

const file = (size: number, type: string, name = "form.jpg") =>
  new File([new Uint8Array(size)], name, { type });

const fakeCompress = vi.fn(async (input: Blob): Promise<CompressedPhoto> => ({
  blob: new Blob([new Uint8Array(1000)], { type: "image/jpeg" }),
  originalBytes: input.size,
  compressedBytes: 1000,
  width: 2048,
  height: 1229,
}));

describe("preparePhoto", () => {
  it.each([
    {
      name: "a 1572863-byte JPEG stays as it is",
      size: 1572863,
      type: "image/jpeg",
      reencoded: false,
    },
    { name: "a larger JPEG is re-encoded", size: 1572865, type: "image/jpeg", reencoded: true },
    { name: "a small WebP stays as it is", size: 5000, type: "image/webp", reencoded: false },
    { name: "any PNG is re-encoded", size: 2000, type: "image/png", reencoded: true },
    {
      name: "an unusual image type is re-encoded",
      size: 2000,
      type: "image/heic",
      reencoded: true,
    },
  ])("$name", async ({ size, type, reencoded }) => {
    fakeCompress.mockClear();
    const prepared = await preparePhoto(file(size, type, "shot.png"), {}, fakeCompress);
    expect(fakeCompress).toHaveBeenCalledTimes(reencoded ? 1 : 0);
    expect(prepared.filename).toBe("shot.png");
    expect(prepared.originalBytes).toBe(size);
    if (reencoded) {
      expect(prepared).toMatchObject({ contentType: "image/jpeg", compressedFrom: size });
      expect(prepared.blob.size).toBe(1000);
    } else {
      expect(prepared.contentType).toBe(type);
      expect(prepared.compressedFrom).toBeUndefined();
    }
  });

  it.each([
    { input: null, code: "NO_FILE", message: "No file selected" },
    {
      input: file(10, "application/pdf"),
      code: "INVALID_TYPE",
      message: "Only image files are accepted",
    },
    {
      input: file(31457281, "image/jpeg"),
      code: "FILE_TOO_LARGE",
      message: "File too large (30.0MB). Please use your camera's standard quality.",
    },
  ])("refuses with $code", async ({ input, code, message }) => {
    await expect(preparePhoto(input, {}, fakeCompress)).rejects.toMatchObject({
      name: "PhotoUploadError",
      code,
      message,
    });
  });

  it("refuses a photo still above 10MB after re-encoding", async () => {
    const huge = vi.fn(async () => ({
      blob: new Blob([new Uint8Array(10485761)]),
      originalBytes: 0,
      compressedBytes: 10485761,
      width: 1,
      height: 1,
    }));
    await expect(preparePhoto(file(20000000, "image/jpeg"), {}, huge)).rejects.toMatchObject({
      code: "COMPRESSED_TOO_LARGE",
      message: "Compressed photo still exceeds 10MB. Try a shorter capture distance.",
    });
  });

  it("names a file without a name after the capture time", async () => {
    vi.spyOn(Date, "now").mockReturnValue(1786000000000);
    const prepared = await preparePhoto(file(100, "image/jpeg", ""), {}, fakeCompress);
    expect(prepared.filename).toBe("form34a-1786000000000.jpg");
    vi.restoreAllMocks();
  });
});

describe("fittedSize", () => {
  it.each([
    [5000, 3000, 2048, { width: 2048, height: 1229 }],
    [3000, 5000, 2048, { width: 1229, height: 2048 }],
    [2048, 1000, 2048, { width: 2048, height: 1000 }],
    [800, 600, 2048, { width: 800, height: 600 }],
  ])("%i×%i within %i", (w, h, max, expected) => {
    expect(fittedSize(w, h, max)).toEqual(expected);
  });
});
