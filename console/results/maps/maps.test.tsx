// The maps' give-up rules, with a stand-in renderer: the coverage map falls
// back and the location map hides when the map errors, never finishes
// loading, or (for the coverage map) has no boundaries to draw.
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ThemeProvider } from "../../shared";
import { forgetBoundariesForTests } from "./boundaryFiles";
import { DrillMap, type DrillMapPalette } from "./DrillMap";
import { LocationMapPanel } from "./LocationMapPanel";

type Handler = (...args: unknown[]) => void;

/** A renderer whose maps load, error or hang as each test says. */
const renderer = vi.hoisted(() => {
  const state = {
    behaviour: "load" as "load" | "error" | "hang",
    maps: [] as {
      options: Record<string, unknown>;
      removed: boolean;
      state: Map<string, unknown>;
      source?: { data: { features: { properties: { code: string } }[] } };
      bounds?: unknown;
    }[],
  };
  class FakeMap {
    handlers = new Map<string, Handler[]>();
    record: (typeof state.maps)[number];
    constructor(options: Record<string, unknown>) {
      this.record = { options, removed: false, state: new Map() };
      state.maps.push(this.record);
      queueMicrotask(() => {
        if (state.behaviour === "load") this.emit("load");
        if (state.behaviour === "error") this.emit("error", new Error("style failed"));
      });
    }
    emit(name: string, ...args: unknown[]) {
      for (const handler of this.handlers.get(name) ?? []) handler(...args);
    }
    on(name: string, layerOrHandler: unknown, handler?: Handler) {
      const key = handler ? `${name}:${String(layerOrHandler)}` : name;
      this.handlers.set(key, [
        ...(this.handlers.get(key) ?? []),
        (handler ?? layerOrHandler) as Handler,
      ]);
      return this;
    }
    addControl() {}
    addSource(_id: string, source: (typeof state.maps)[number]["source"]) {
      this.record.source = source;
    }
    addLayer() {}
    fitBounds(bounds: unknown) {
      this.record.bounds = bounds;
    }
    setPaintProperty() {}
    removeFeatureState() {}
    setFeatureState(target: { id: string }, value: unknown) {
      this.record.state.set(target.id, value);
    }
    getCanvas() {
      return { style: {} };
    }
    remove() {
      this.record.removed = true;
    }
  }
  class Chainable {
    setLngLat() {
      return this;
    }
    setPopup() {
      return this;
    }
    setText() {
      return this;
    }
    addTo() {
      return this;
    }
    remove() {}
    extend() {}
  }
  return {
    state,
    module: {
      Map: FakeMap,
      NavigationControl: class {},
      Popup: Chainable,
      Marker: Chainable,
      LngLatBounds: Chainable,
    },
  };
});

vi.mock("./mapLibre", async (original) => ({
  ...(await original<typeof import("./mapLibre")>()),
  loadMapLibre: () => Promise.resolve(renderer.module),
}));
vi.mock("./placeLookup", () => ({ lookupPlace: () => Promise.resolve("Moi Avenue, Nairobi") }));

const palette: DrillMapPalette = {
  ramp: (t) => `ramp(${t})`,
  empty: "#eeeeee",
  silent: "#dddddd",
  stroke: "#333333",
};
const areas = [
  { code: "47", name: "Nairobi", percent: 50, silent: false },
  { code: "1", name: "Mombasa", percent: 0, silent: true },
];
const valueOf = (area: (typeof areas)[number]) => ({
  percent: area.percent,
  silent: area.silent,
  label: "",
});

function counties(features: unknown[]) {
  return new Response(JSON.stringify({ type: "FeatureCollection", features }), { status: 200 });
}
const square = {
  type: "Feature",
  properties: { code: "47", name: "Nairobi" },
  geometry: {
    type: "Polygon",
    coordinates: [
      [
        [36.6, -1.4],
        [37.1, -1.4],
        [37.1, -1.1],
        [36.6, -1.4],
      ],
    ],
  },
};

const box = (code: string, west: number, south: number) => ({
  type: "Feature",
  properties: { code, name: `Area ${code}` },
  geometry: {
    type: "Polygon",
    coordinates: [
      [
        [west, south],
        [west + 1, south],
        [west + 1, south + 1],
        [west, south],
      ],
    ],
  },
});

function drillMap(onFail = vi.fn(), parent?: string) {
  render(
    <ThemeProvider>
      <DrillMap
        level={parent ? "constituency" : "county"}
        parent={parent}
        areas={areas}
        valueOf={valueOf}
        palette={palette}
        fallback={<p>Tilegram instead</p>}
        onFail={onFail}
      />
    </ThemeProvider>,
  );
  return onFail;
}

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  renderer.state.maps = [];
  renderer.state.behaviour = "load";
  forgetBoundariesForTests();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("DrillMap", () => {
  it("colours each area by its value once the map has loaded", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(() => Promise.resolve(counties([square]))),
    );
    const onFail = drillMap();
    await screen.findByTestId("drill-map-canvas");
    await vi.waitFor(() =>
      expect(screen.getByTestId("drill-map-canvas")).toHaveAttribute("data-map-state", "ready"),
    );
    const map = renderer.state.maps.at(-1)!;
    expect(map.options).toMatchObject({ center: [37.9, 0.2], zoom: 5 });
    expect(String(map.options.style)).toMatch(/\/styles\/positron$/);
    await waitFor(() => expect(map.state.get("47")).toEqual({ colour: "ramp(0.5)" }));
    expect(map.state.get("1")).toEqual({ colour: "#dddddd" });
    expect(onFail).not.toHaveBeenCalled();
  });

  it.each([
    // The country's file under a county: only the county's own areas, fitted to them.
    { parent: "30", codes: ["47", "1"], bounds: [34, -4, 37, -1] },
    // Without a parent every feature of the file is drawn.
    { parent: undefined, codes: ["47", "200", "1"], bounds: [34, -4, 40, 5] },
  ])("draws the areas in scope under parent $parent", async ({ parent, codes, bounds }) => {
    vi.stubGlobal(
      "fetch",
      vi.fn(() =>
        Promise.resolve(counties([box("47", 36, -2), box("200", 39, 4), box("1", 34, -4)])),
      ),
    );
    drillMap(vi.fn(), parent);
    await vi.waitFor(() =>
      expect(screen.getByTestId("drill-map-canvas")).toHaveAttribute("data-map-state", "ready"),
    );
    const map = renderer.state.maps.at(-1)!;
    expect(map.source?.data.features.map((feature) => feature.properties.code)).toEqual(codes);
    expect(map.bounds).toEqual(bounds);
  });

  it("falls back when no feature of the file belongs to the parent's areas", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(() => Promise.resolve(counties([box("200", 39, 4)]))),
    );
    const onFail = drillMap(vi.fn(), "30");
    expect(await screen.findByText("Tilegram instead")).toBeInTheDocument();
    expect(onFail).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["the boundary file is missing", () => new Response("", { status: 404 }), "load"],
    ["the boundary file has no features", () => counties([]), "load"],
    ["the map reports an error", () => counties([square]), "error"],
  ] as const)("falls back when %s", async (_case, answer, behaviour) => {
    renderer.state.behaviour = behaviour;
    vi.stubGlobal(
      "fetch",
      vi.fn(() => Promise.resolve(answer())),
    );
    const onFail = drillMap();
    expect(await screen.findByText("Tilegram instead")).toBeInTheDocument();
    expect(onFail).toHaveBeenCalledTimes(1);
  });

  it("falls back when the map has not loaded after 12 seconds", async () => {
    renderer.state.behaviour = "hang";
    vi.stubGlobal(
      "fetch",
      vi.fn(() => Promise.resolve(counties([square]))),
    );
    const onFail = drillMap();
    await vi.waitFor(() => expect(renderer.state.maps).toHaveLength(1));
    const created = Date.now();
    await act(() => vi.advanceTimersByTimeAsync(11_000));
    expect(Date.now() - created).toBeLessThan(12_000);
    expect(screen.queryByText("Tilegram instead")).not.toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(1_100));
    expect(screen.getByText("Tilegram instead")).toBeInTheDocument();
    expect(onFail).toHaveBeenCalledTimes(1);
    expect(renderer.state.maps[0].removed).toBe(true);
  });
});

describe("LocationMapPanel", () => {
  const point = [{ lat: -1.2833, lng: 36.8167, label: "Captured location" }];

  it("shows the place near the first point under the map", async () => {
    render(
      <ThemeProvider>
        <LocationMapPanel points={point} height={160} />
      </ThemeProvider>,
    );
    expect(await screen.findByText("Near Moi Avenue, Nairobi")).toBeInTheDocument();
    await waitFor(() =>
      expect(renderer.state.maps.at(-1)?.options).toMatchObject({ center: [36.8167, -1.2833] }),
    );
  });

  it("hides itself when the map never finishes loading", async () => {
    renderer.state.behaviour = "hang";
    render(
      <ThemeProvider>
        <LocationMapPanel points={point} />
      </ThemeProvider>,
    );
    await screen.findByTestId("location-map");
    await act(() => vi.advanceTimersByTimeAsync(12_100));
    expect(screen.queryByTestId("location-map")).not.toBeInTheDocument();
    expect(screen.queryByText(/Near/)).not.toBeInTheDocument();
  });

  it("shows nothing without points", () => {
    const { container } = render(
      <ThemeProvider>
        <LocationMapPanel points={[]} />
      </ThemeProvider>,
    );
    expect(container).toBeEmptyDOMElement();
  });
});
