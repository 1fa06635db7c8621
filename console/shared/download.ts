// File downloads of exports: the server's Content-Disposition name, a
// temporary object address handed to the web view, released 10 s later.

/** How long the object address of a saved file stays valid. */
export const DOWNLOAD_RELEASE_MS = 10_000;

/**
 * The file name of a Content-Disposition header: the text after "filename=",
 * without quotes, up to the first quote or semicolon. None when absent or empty.
 */
export function contentDispositionFilename(header: string | null | undefined): string | null {
  if (!header) return null;
  const at = header.toLowerCase().indexOf("filename=");
  if (at < 0) return null;
  const rest = header.slice(at + "filename=".length).replace(/^["']+/, "");
  const name = rest.split(/["';]/, 1)[0].trim();
  // A name is only ever a file name: no folders, whatever the server says.
  const base = name.split(/[\\/]/).pop() ?? "";
  return base && base !== "." && base !== ".." ? base : null;
}

/** Hands `blob` to the web view as a download named `name`. */
export function saveFile(blob: Blob, name: string): void {
  const address = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = address;
  link.download = name;
  link.rel = "noopener";
  link.style.display = "none";
  document.body.appendChild(link);
  link.click();
  link.remove();
  window.setTimeout(() => URL.revokeObjectURL(address), DOWNLOAD_RELEASE_MS);
}

/** Fetches an export through the caller's API access (bearer, base URL). */
export type FetchFile = (path: string) => Promise<Response>;

/**
 * Downloads `path` and saves it under the server's file name, else `fallbackName`.
 * A non-success status fails with "Download failed (<status>)". Returns the saved name.
 */
export async function downloadExport(
  fetchFile: FetchFile,
  path: string,
  fallbackName: string,
): Promise<string> {
  const answer = await fetchFile(path);
  if (!answer.ok) throw new Error(`Download failed (${answer.status})`);
  const blob = await answer.blob();
  const name =
    contentDispositionFilename(answer.headers.get("Content-Disposition")) ?? fallbackName;
  saveFile(blob, name);
  return name;
}
