import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ExportMenu } from "./ExportMenu";
import type { ExportEntry } from "./ExportMenu";
import { dismissToast } from "./toast";
import { Toaster } from "./Toaster";

const csv: ExportEntry = {
  kind: "download",
  label: "Stations CSV",
  path: "/api/s/export.csv",
  fileName: "stations.csv",
};
const allowAll = () => true;

let saved: string[] = [];
beforeEach(() => {
  saved = [];
  URL.createObjectURL = vi.fn(() => "blob:test");
  URL.revokeObjectURL = vi.fn();
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
    this: HTMLAnchorElement,
  ) {
    saved.push(this.download);
  });
});
afterEach(() => {
  act(() => dismissToast());
  cleanup();
  vi.restoreAllMocks();
});

describe("ExportMenu", () => {
  it.each([
    {
      name: "without the default capability",
      can: (c: string) => c !== "export",
      capability: undefined,
      shown: false,
    },
    {
      name: "with the default capability",
      can: (c: string) => c === "export",
      capability: undefined,
      shown: true,
    },
    {
      name: "without a named capability",
      can: (c: string) => c === "export",
      capability: "results.review",
      shown: false,
    },
    { name: "when no capability is asked", can: () => false, capability: null, shown: true },
  ])("is shown $name: $shown", ({ can, capability, shown }) => {
    render(<ExportMenu entries={[csv]} fetchFile={vi.fn()} can={can} capability={capability} />);
    expect(screen.queryByRole("button", { name: /Stations CSV/ }) !== null).toBe(shown);
  });

  it("is a plain button for a single download, reads Exporting... while it runs, saves under the server name", async () => {
    let answer!: (response: Response) => void;
    const fetchFile = vi.fn(() => new Promise<Response>((resolve) => (answer = resolve)));
    const user = userEvent.setup();
    render(<ExportMenu entries={[csv]} fetchFile={fetchFile} can={allowAll} />);
    await user.click(screen.getByRole("button", { name: "Stations CSV" }));
    const busy = screen.getByRole("button", { name: "Exporting..." });
    expect(busy).toBeDisabled();
    expect(fetchFile).toHaveBeenCalledWith("/api/s/export.csv");
    answer(
      new Response("x", {
        headers: { "Content-Disposition": "attachment; filename=stations-2027.csv" },
      }),
    );
    await screen.findByRole("button", { name: "Stations CSV" });
    expect(saved).toEqual(["stations-2027.csv"]);
  });

  it("shows the failure toast when a download fails", async () => {
    const user = userEvent.setup();
    render(
      <>
        <Toaster theme="light" />
        <ExportMenu
          entries={[csv]}
          fetchFile={async () => new Response("", { status: 500 })}
          can={allowAll}
        />
      </>,
    );
    await user.click(screen.getByRole("button", { name: "Stations CSV" }));
    expect(await screen.findByText("Export failed. Try again shortly.")).toBeInTheDocument();
    expect(saved).toEqual([]);
  });

  it("opens a menu with the note, entries and hints; copy link writes the page address", async () => {
    const user = userEvent.setup();
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    render(
      <>
        <Toaster theme="light" />
        <ExportMenu
          entries={[
            csv,
            { kind: "link", label: "Open report", hint: "In the web app", href: "#/x" },
            { kind: "copy-link" },
          ]}
          fetchFile={vi.fn()}
          can={allowAll}
          label="Export"
          note="Current filters apply"
        />
      </>,
    );
    await user.click(screen.getByRole("button", { name: "Export" }));
    const items = await screen.findAllByRole("menuitem");
    expect(items.map((item) => item.textContent)).toEqual([
      "Stations CSV",
      "Open reportIn the web app",
      "Copy link to this view",
    ]);
    expect(screen.getByText("Current filters apply")).toBeInTheDocument();
    await user.click(items[2]);
    expect(writeText).toHaveBeenCalledWith(window.location.href);
    expect(await screen.findByText("Link copied")).toBeInTheDocument();
  });

  it("says so when the clipboard refuses", async () => {
    const user = userEvent.setup();
    Object.defineProperty(navigator, "clipboard", {
      value: { writeText: vi.fn(async () => Promise.reject(new Error("denied"))) },
      configurable: true,
    });
    render(
      <>
        <Toaster theme="light" />
        <ExportMenu
          entries={[{ kind: "copy-link", label: "Copy link" }]}
          fetchFile={vi.fn()}
          can={allowAll}
        />
      </>,
    );
    await user.click(screen.getByRole("button", { name: "Export" }));
    await user.click(await screen.findByRole("menuitem", { name: "Copy link" }));
    await waitFor(() => expect(screen.getByText("Could not copy the link")).toBeInTheDocument());
  });
});
