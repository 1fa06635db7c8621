import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DOWNLOAD_RELEASE_MS, contentDispositionFilename, downloadExport } from "./download";

describe("contentDispositionFilename", () => {
  it.each([
    ['attachment; filename="tallyvane-county.csv"', "tallyvane-county.csv"],
    ["attachment; filename=report.pdf", "report.pdf"],
    ["attachment; filename=report.pdf; size=12", "report.pdf"],
    ['attachment; FILENAME="Upper.csv"', "Upper.csv"],
    ['attachment; filename="a b.csv"; creation-date="x"', "a b.csv"],
    ['attachment; filename="../../etc/passwd"', "passwd"],
    ['attachment; filename=""', null],
    ["attachment", null],
    ["", null],
    [null, null],
  ])("%s gives %s", (header, expected) => {
    expect(contentDispositionFilename(header)).toBe(expected);
  });
});

describe("downloadExport", () => {
  const created: string[] = [];
  const revoked: string[] = [];
  let clicked: { href: string; download: string }[] = [];

  beforeEach(() => {
    vi.useFakeTimers();
    created.length = 0;
    revoked.length = 0;
    clicked = [];
    URL.createObjectURL = vi.fn(() => {
      const address = `blob:test/${created.length}`;
      created.push(address);
      return address;
    });
    URL.revokeObjectURL = vi.fn((address: string) => void revoked.push(address));
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      clicked.push({ href: this.href, download: this.download });
    });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("saves under the server's name and releases the address after 10 s", async () => {
    const fetchFile = vi.fn(
      async () =>
        new Response("a,b\n1,2\n", {
          headers: { "Content-Disposition": 'attachment; filename="tallyvane-ward-2027.csv"' },
        }),
    );
    const name = await downloadExport(
      fetchFile,
      "/api/x/export/csv?level=ward",
      "tallyvane-ward.csv",
    );
    expect(fetchFile).toHaveBeenCalledWith("/api/x/export/csv?level=ward");
    expect(name).toBe("tallyvane-ward-2027.csv");
    expect(clicked).toEqual([{ href: "blob:test/0", download: "tallyvane-ward-2027.csv" }]);
    vi.advanceTimersByTime(DOWNLOAD_RELEASE_MS - 1);
    expect(revoked).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(revoked).toEqual(["blob:test/0"]);
  });

  it("falls back to the caller's name without a Content-Disposition header", async () => {
    const name = await downloadExport(async () => new Response("x"), "/p", "tallyvane-ward.csv");
    expect(name).toBe("tallyvane-ward.csv");
    expect(clicked[0].download).toBe("tallyvane-ward.csv");
  });

  it("fails with the status and saves nothing on a non-success answer", async () => {
    await expect(
      downloadExport(
        async () => new Response("boom", { status: 500 }),
        "/p",
        "tallyvane-county.pdf",
      ),
    ).rejects.toThrow("Download failed (500)");
    expect(clicked).toEqual([]);
    expect(created).toEqual([]);
  });
});
