import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PhotoCapturePanel } from "./PhotoCapturePanel";
import { PhotoUploadError } from "./photoErrors";
import type { UploadedPhoto } from "./photoUpload";

const UPLOADED: UploadedPhoto = {
  object_key: "c1/form.jpg",
  public_url: "http://storage/c1/form.jpg",
  file_size: 3,
  content_type: "image/jpeg",
};

const jpeg = (name = "form.jpg") =>
  new File([new Uint8Array([1, 2, 3])], name, { type: "image/jpeg" });

/** Picks `file` with the plain file picker; like the platform's, it signals no change for the file it holds. */
async function pick(file: File) {
  const user = userEvent.setup({ applyAccept: false });
  await user.upload(screen.getByTestId("photo-upload-file-input"), file);
}

function renderPanel(upload: ReturnType<typeof vi.fn>, offline = false) {
  const calls = { uploaded: vi.fn(), local: vi.fn(), cleared: vi.fn() };
  render(
    <PhotoCapturePanel
      campaignId="c1"
      stationId={7}
      offline={offline}
      helperText="Attach a clear photo."
      onUploaded={calls.uploaded}
      onCleared={calls.cleared}
      onLocalCapture={calls.local}
      upload={upload as never}
    />,
  );
  return calls;
}

beforeEach(() => {
  vi.stubGlobal(
    "URL",
    Object.assign(URL, { createObjectURL: () => "blob:x", revokeObjectURL: () => undefined }),
  );
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("photo capture panel", () => {
  it.each([
    { failure: new PhotoUploadError("Network error during upload", "NETWORK_ERROR"), kept: true },
    { failure: new PhotoUploadError("Upload failed (500): x", "UPLOAD_FAILED", 500), kept: true },
    { failure: new PhotoUploadError("Storage not ready", "STORAGE_NOT_READY", 503), kept: true },
    { failure: new PhotoUploadError("Presign failed (502)", "PRESIGN_FAILED", 502), kept: true },
    { failure: new TypeError("Failed to fetch"), kept: true },
    { failure: new PhotoUploadError("Presign failed (403)", "PRESIGN_FAILED", 403), kept: false },
    {
      failure: new PhotoUploadError(
        "Upload failed (404): Bucket not found",
        "STORAGE_BUCKET_NOT_FOUND",
        404,
      ),
      kept: false,
    },
  ])(
    "an upload failing with $failure.message is kept on the device: $kept",
    async ({ failure, kept }) => {
      const calls = renderPanel(vi.fn().mockRejectedValue(failure));
      await pick(jpeg());
      if (kept) {
        await screen.findByTestId("photo-upload-offline");
        expect(calls.local).toHaveBeenCalledWith(
          expect.objectContaining({
            filename: "form.jpg",
            content_type: "image/jpeg",
            file_size: 3,
          }),
        );
        expect(screen.queryByTestId("photo-upload-error")).toBeNull();
      } else {
        expect((await screen.findByTestId("photo-upload-error")).textContent).toContain(
          failure.message,
        );
        expect(calls.local).not.toHaveBeenCalled();
      }
      expect(calls.uploaded).not.toHaveBeenCalled();
    },
  );

  it("hands an uploaded photo over and shows it as uploaded", async () => {
    const upload = vi.fn().mockResolvedValue(UPLOADED);
    const calls = renderPanel(upload);
    await pick(jpeg());
    await screen.findByTestId("photo-upload-done");
    expect(upload).toHaveBeenCalledWith(
      expect.objectContaining({ campaignId: "c1", stationId: 7 }),
    );
    expect(calls.uploaded).toHaveBeenCalledWith(UPLOADED);
  });

  it("keeps the photo on the device without trying to upload while offline", async () => {
    const upload = vi.fn();
    const calls = renderPanel(upload, true);
    await pick(jpeg());
    await screen.findByTestId("photo-upload-offline-hint");
    expect(upload).not.toHaveBeenCalled();
    expect(calls.local).toHaveBeenCalledTimes(1);
  });

  it("shows a file that is not a picture as an error", async () => {
    const calls = renderPanel(vi.fn());
    await pick(new File(["x"], "notes.txt", { type: "text/plain" }));
    expect((await screen.findByTestId("photo-upload-error")).textContent).toContain(
      "Only image files are accepted",
    );
    expect(calls.local).not.toHaveBeenCalled();
  });

  it("takes the same file again after Try again", async () => {
    const upload = vi
      .fn()
      .mockRejectedValueOnce(new PhotoUploadError("Presign failed (403)", "PRESIGN_FAILED", 403))
      .mockResolvedValueOnce(UPLOADED);
    renderPanel(upload);
    const input = screen.getByTestId("photo-upload-file-input") as HTMLInputElement;
    const clicks = vi.spyOn(screen.getByTestId("photo-upload-camera-input"), "click");
    const file = jpeg();
    await pick(file);
    await screen.findByTestId("photo-upload-error");
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(clicks).toHaveBeenCalled();
    // Both pickers were emptied, so choosing the same file again is a change.
    expect(input.value).toBe("");
    expect((screen.getByTestId("photo-upload-camera-input") as HTMLInputElement).value).toBe("");
    await pick(file);
    await screen.findByTestId("photo-upload-done");
    expect(upload).toHaveBeenCalledTimes(2);
    await waitFor(() => expect(screen.queryByTestId("photo-upload-error")).toBeNull());
  });
});
