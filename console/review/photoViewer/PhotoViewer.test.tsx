import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PhotoViewer, type PhotoRegion } from "./PhotoViewer";

// The frame is 1000 x 500 at the page's corner; the photo 2000 x 1000 fits at 0.5.
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({
    left: 0,
    top: 0,
    width: 1000,
    height: 500,
    right: 1000,
    bottom: 500,
    x: 0,
    y: 0,
    toJSON: () => ({}),
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function loadPhoto(width = 2000, height = 1000) {
  const image = screen.getByTestId("photo-image") as HTMLImageElement;
  Object.defineProperty(image, "naturalWidth", { value: width, configurable: true });
  Object.defineProperty(image, "naturalHeight", { value: height, configurable: true });
  fireEvent.load(image);
}

const zoomLevel = () => screen.getByTestId("photo-zoom-level").textContent;
const frame = () => screen.getByTestId("photo-viewer-frame");

function drag(from: [number, number], to: [number, number]) {
  fireEvent.pointerDown(frame(), { clientX: from[0], clientY: from[1], pointerId: 1, button: 0 });
  fireEvent.pointerMove(frame(), { clientX: to[0], clientY: to[1], pointerId: 1 });
  fireEvent.pointerUp(frame(), { clientX: to[0], clientY: to[1], pointerId: 1 });
}

function region(id: string, label: string, x: number): PhotoRegion {
  return { id, label, x, y: 0.1, w: 0.1, h: 0.1, color: "var(--warning)" };
}

describe("photo viewer states", () => {
  it("without an address shows that there is no photo and offers no zoom", () => {
    render(<PhotoViewer />);
    expect(screen.getByTestId("photo-unavailable")).toHaveTextContent(
      "No photo availableThis record has no stored Form 34A image to display.",
    );
    expect(screen.getByTestId("photo-zoom-in")).toBeDisabled();
    expect(screen.getByTestId("photo-zoom-out")).toBeDisabled();
    expect(frame()).toHaveAttribute("role", "img");
    expect(frame()).toHaveAccessibleName("results form photograph");
  });

  it("shows loading, then the photo fitted into the frame; a failure keeps zoom off", () => {
    const { rerender } = render(<PhotoViewer src="http://photos.test/a.jpg" />);
    expect(screen.getByTestId("photo-loading")).toHaveTextContent("Loading photo…");
    expect(screen.getByTestId("photo-zoom-in")).toBeDisabled();
    loadPhoto();
    expect(screen.queryByTestId("photo-loading")).toBeNull();
    const layer = screen.getByTestId("photo-image").parentElement!;
    // Centred: (1000 - 2000 * 0.5) / 2 = 0 and (500 - 1000 * 0.5) / 2 = 0.
    expect(layer.style.transform).toBe("translate3d(0px, 0px, 0) scale(0.5)");
    expect(layer.style.willChange).toBe("transform");
    expect(screen.getByTestId("photo-zoom-in")).toBeEnabled();

    rerender(<PhotoViewer src="http://photos.test/b.jpg" />);
    fireEvent.error(screen.getByTestId("photo-image"));
    expect(screen.getByTestId("photo-error")).toHaveTextContent(
      "Could not load photoCheck the network or try again.",
    );
    expect(screen.getByTestId("photo-zoom-in")).toBeDisabled();
    drag([100, 100], [300, 300]);
    expect(screen.getByTestId("photo-reset")).toBeDisabled();
  });
});

describe("zoom and pan", () => {
  it("steps by 50% between 100% and 600% with buttons, keys and Ctrl + wheel", async () => {
    render(<PhotoViewer src="http://photos.test/a.jpg" />);
    loadPhoto();
    expect(zoomLevel()).toBe("100%");
    expect(screen.getByTestId("photo-zoom-out")).toBeDisabled();
    await userEvent.click(screen.getByRole("button", { name: "Zoom in" }));
    expect(zoomLevel()).toBe("150%");

    frame().focus();
    await userEvent.keyboard("+=");
    expect(zoomLevel()).toBe("250%");
    await userEvent.keyboard("-");
    expect(zoomLevel()).toBe("200%");
    for (let i = 0; i < 10; i++) fireEvent.wheel(frame(), { deltaY: -100, ctrlKey: true });
    expect(zoomLevel()).toBe("600%");
    expect(screen.getByTestId("photo-zoom-in")).toBeDisabled();
    fireEvent.wheel(frame(), { deltaY: -100, metaKey: true });
    expect(zoomLevel()).toBe("600%");
    fireEvent.wheel(frame(), { deltaY: 100, metaKey: true });
    expect(zoomLevel()).toBe("550%");

    // A plain wheel turn is the page's: not prevented, no zoom.
    const notPrevented = fireEvent.wheel(frame(), { deltaY: -100 });
    expect(notPrevented).toBe(true);
    expect(zoomLevel()).toBe("550%");

    await userEvent.keyboard("0");
    expect(zoomLevel()).toBe("100%");
    expect(screen.getByTestId("photo-reset")).toBeDisabled();
  });

  it("pans by the pointer's movement and resets to the centre", async () => {
    render(<PhotoViewer src="http://photos.test/a.jpg" />);
    loadPhoto();
    drag([500, 250], [560, 230]);
    const layer = screen.getByTestId("photo-image").parentElement!;
    expect(layer.style.transform).toBe("translate3d(60px, -20px, 0) scale(0.5)");
    await userEvent.click(screen.getByRole("button", { name: "Reset view" }));
    expect(layer.style.transform).toBe("translate3d(0px, 0px, 0) scale(0.5)");
  });

  it("covers the window in full screen and leaves it with Escape, which does nothing otherwise", async () => {
    render(<PhotoViewer src="http://photos.test/a.jpg" />);
    const viewer = screen.getByTestId("photo-viewer");
    frame().focus();
    await userEvent.keyboard("{Escape}");
    expect(viewer).toHaveAttribute("data-fullscreen", "false");

    await userEvent.click(screen.getByRole("button", { name: "Enter fullscreen" }));
    expect(viewer).toHaveAttribute("data-fullscreen", "true");
    expect(screen.getByTestId("photo-fullscreen-toggle")).toHaveTextContent("Exit");
    expect(screen.getByTestId("photo-fullscreen-close")).toBeInTheDocument();
    frame().focus();
    await userEvent.keyboard("{Escape}");
    expect(viewer).toHaveAttribute("data-fullscreen", "false");
    expect(screen.queryByTestId("photo-fullscreen-close")).toBeNull();
  });
});

describe("regions", () => {
  it("draws a region backwards with its top-left corner kept, and drops a sliver", async () => {
    const changes = vi.fn();
    render(
      <PhotoViewer
        src="http://photos.test/a.jpg"
        onRegionsChange={changes}
        nextRegionLabel="Region 1"
      />,
    );
    loadPhoto();
    await userEvent.click(screen.getByRole("button", { name: "Annotate mode" }));
    expect(screen.getByTestId("photo-mode-annotate")).toHaveAttribute("aria-pressed", "true");
    // Frame pixels (800, 400) → (0.8, 0.8) of the photo; (200, 100) → (0.2, 0.2).
    drag([800, 400], [200, 100]);
    const drawn = changes.mock.lastCall![0] as PhotoRegion[];
    expect(drawn).toHaveLength(1);
    expect(drawn[0]).toMatchObject({ label: "Region 1", color: "var(--warning)" });
    expect(drawn[0].id).toMatch(/^ann-\d+$/);
    expect(drawn[0].x).toBeCloseTo(0.2);
    expect(drawn[0].y).toBeCloseTo(0.2);
    expect(drawn[0].w).toBeCloseTo(0.6);
    expect(drawn[0].h).toBeCloseTo(0.6);
    expect(screen.getByTestId(`photo-annotation-${drawn[0].id}`)).toBeInTheDocument();
    expect(screen.getByTestId("photo-annotation-list")).toHaveTextContent("1. Region 1 · 20%, 20%");

    // 10 frame pixels are 1% of the photo's width: gone on release.
    drag([100, 100], [110, 300]);
    expect(changes.mock.lastCall![0]).toHaveLength(1);
  });

  it("renumbers after a removal, clears, and takes over a new list from the caller", async () => {
    const changes = vi.fn();
    const three = [region("ann-1", "A", 0.1), region("ann-2", "B", 0.2), region("ann-3", "", 0.3)];
    const { rerender } = render(
      <PhotoViewer src="http://photos.test/a.jpg" regions={three} onRegionsChange={changes} />,
    );
    await userEvent.click(screen.getByRole("button", { name: "Remove annotation 1" }));
    const items = screen.getAllByRole("listitem").map((item) => item.textContent);
    expect(items).toEqual([
      expect.stringContaining("1. B · 20%, 10%"),
      expect.stringContaining("2. Region · 30%, 10%"),
    ]);
    expect(changes.mock.lastCall![0].map((r: PhotoRegion) => r.id)).toEqual(["ann-2", "ann-3"]);

    await userEvent.click(screen.getByRole("button", { name: "Clear annotations" }));
    expect(changes).toHaveBeenLastCalledWith([]);
    expect(screen.queryByTestId("photo-annotation-list")).toBeNull();

    act(() => rerender(<PhotoViewer src="http://photos.test/a.jpg" regions={[...three]} />));
    expect(screen.getAllByRole("listitem")).toHaveLength(3);
  });

  it("offers no mode switch or list when regions are off", () => {
    render(
      <PhotoViewer
        src="http://photos.test/a.jpg"
        regionsEnabled={false}
        regions={[region("ann-1", "A", 0.1)]}
      />,
    );
    expect(screen.queryByTestId("photo-mode-annotate")).toBeNull();
    expect(screen.queryByTestId("photo-annotation-list")).toBeNull();
  });
});
