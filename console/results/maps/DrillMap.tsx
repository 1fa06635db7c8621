// The coverage map of one level: the level's boundary polygons over the base
// map, each filled by its share of stations reported. Shows `fallback` when
// the level has no boundaries, on any map error, or when the map has not
// finished loading within MAP_LOAD_TIMEOUT_MS.
import type { FeatureCollection } from "geojson";
import type { Map as MapLibreMap, MapMouseEvent, Popup } from "maplibre-gl";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTheme } from "../../shared";
import { collectionBounds, loadBoundaries, type BoundaryLevel } from "./boundaryFiles";
import { mapColour } from "./mapColour";
import { loadMapLibre, MAP_LOAD_TIMEOUT_MS, styleUrl } from "./mapLibre";

export interface DrillMapArea {
  code: string;
  name: string;
}

/** What an area shows: its share reported, whether it is silent, and its hover label. */
export interface DrillMapValue {
  percent: number;
  silent: boolean;
  label: string;
}

/** The area colour scale of the current theme. */
export interface DrillMapPalette {
  ramp: (t: number) => string;
  empty: string;
  silent: string;
  stroke: string;
}

export interface DrillMapProps<A extends DrillMapArea> {
  level: BoundaryLevel;
  /** The parent area's code (a constituency's, for wards). */
  parent?: string;
  areas: readonly A[];
  valueOf: (area: A) => DrillMapValue;
  palette: DrillMapPalette;
  /** Clicking an area selects it; without it areas are not selectable. */
  onSelect?: (area: A) => void;
  /** Shown instead of the map when it cannot be drawn. */
  fallback: ReactNode;
  onFail?: () => void;
}

const SOURCE = "areas";
const FILL = "areas-fill";
const LINE = "areas-line";

type Phase = "loading" | "ready" | "failed";

export function DrillMap<A extends DrillMapArea>(props: DrillMapProps<A>) {
  const { level, parent, areas, valueOf, palette, fallback } = props;
  const { resolved: theme } = useTheme();
  const container = useRef<HTMLDivElement>(null);
  const mapRef = useRef<MapLibreMap | null>(null);
  const [phase, setPhase] = useState<Phase>("loading");
  // Handlers on the map read the newest props without rebuilding it.
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => {
    setPhase("loading");
    let disposed = false;
    let map: MapLibreMap | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let popup: Popup | null = null;
    const fail = () => {
      if (disposed) return;
      disposed = true;
      clearTimeout(timer);
      map?.remove();
      map = mapRef.current = null;
      setPhase("failed");
      latest.current.onFail?.();
    };

    const build = async () => {
      const [collection, maplibre] = await Promise.all([
        loadBoundaries(level, parent),
        loadMapLibre(),
      ]);
      if (disposed || !container.current) return;
      // Under a parent the file covers more than the parent's areas: draw only those.
      const shown =
        collection && parent !== undefined
          ? onlyAreas(collection, latest.current.areas)
          : collection;
      if (!shown) return fail();
      map = new maplibre.Map({
        container: container.current,
        style: styleUrl(theme),
        center: [37.9, 0.2],
        zoom: 5,
        attributionControl: { compact: true },
      });
      mapRef.current = map;
      map.addControl(new maplibre.NavigationControl({ showCompass: false }));
      timer = setTimeout(fail, MAP_LOAD_TIMEOUT_MS);
      map.on("error", fail);
      map.on("load", () => {
        if (disposed || !map) return;
        clearTimeout(timer);
        addAreas(map, shown, latest.current.palette);
        popup = new maplibre.Popup({ closeButton: false, closeOnClick: false });
        wireHover(map, popup, () => latest.current);
        const bounds = collectionBounds(shown);
        if (bounds) map.fitBounds(bounds, { padding: 24, maxZoom: 9, duration: 0 });
        setPhase("ready");
      });
    };
    build().catch(fail);
    return () => {
      disposed = true;
      clearTimeout(timer);
      popup?.remove();
      map?.remove();
      mapRef.current = null;
    };
  }, [level, parent, theme]);

  // Colours follow the values and the theme.
  useEffect(() => {
    const map = mapRef.current;
    if (phase !== "ready" || !map) return;
    map.setPaintProperty(FILL, "fill-color", fillColour(palette));
    map.setPaintProperty(LINE, "line-color", mapColour(palette.stroke));
    map.removeFeatureState({ source: SOURCE });
    for (const area of areas) {
      const value = valueOf(area);
      const colour = value.silent ? palette.silent : palette.ramp(value.percent / 100);
      map.setFeatureState({ source: SOURCE, id: area.code }, { colour: mapColour(colour) });
    }
  }, [phase, areas, valueOf, palette]);

  if (phase === "failed") return <>{fallback}</>;
  return (
    <div
      ref={container}
      data-testid="drill-map-canvas"
      data-map-state={phase}
      aria-label={`${level} coverage map`}
      className="h-[420px] w-full overflow-hidden rounded-md border border-border"
    />
  );
}

/** The features of the given areas, or null when none of them has one. */
function onlyAreas(
  collection: FeatureCollection,
  areas: readonly DrillMapArea[],
): FeatureCollection | null {
  const codes = new Set(areas.map((area) => area.code));
  const features = collection.features.filter((feature) =>
    codes.has(String((feature.properties as { code?: unknown } | null)?.code ?? "")),
  );
  return features.length > 0 ? { ...collection, features } : null;
}

function fillColour(palette: DrillMapPalette) {
  return ["coalesce", ["feature-state", "colour"], mapColour(palette.empty)] as unknown as string;
}

function addAreas(map: MapLibreMap, collection: FeatureCollection, palette: DrillMapPalette) {
  map.addSource(SOURCE, { type: "geojson", data: collection, promoteId: "code" });
  map.addLayer({
    id: FILL,
    type: "fill",
    source: SOURCE,
    paint: { "fill-color": fillColour(palette), "fill-opacity": 0.85 },
  });
  map.addLayer({
    id: LINE,
    type: "line",
    source: SOURCE,
    paint: { "line-color": mapColour(palette.stroke), "line-width": 0.5 },
  });
}

function wireHover<A extends DrillMapArea>(
  map: MapLibreMap,
  popup: Popup,
  props: () => DrillMapProps<A>,
) {
  const areaOf = (code: string) => props().areas.find((area) => area.code === code);
  map.on("mousemove", FILL, (event: MapMouseEvent & { features?: { properties: unknown }[] }) => {
    const properties = (event.features?.[0]?.properties ?? {}) as {
      code?: unknown;
      name?: unknown;
    };
    const code = String(properties.code ?? "");
    const name = typeof properties.name === "string" && properties.name ? properties.name : code;
    const area = areaOf(code);
    let text = `${name} - no data`;
    if (area) {
      const value = props().valueOf(area);
      text = `${name} - ${value.label || `${value.percent.toFixed(1)}%`}`;
    }
    popup.setLngLat(event.lngLat).setText(text).addTo(map);
    map.getCanvas().style.cursor = props().onSelect && area ? "pointer" : "";
  });
  map.on("mouseleave", FILL, () => {
    popup.remove();
    map.getCanvas().style.cursor = "";
  });
  map.on("click", FILL, (event: MapMouseEvent & { features?: { properties: unknown }[] }) => {
    const properties = (event.features?.[0]?.properties ?? {}) as { code?: unknown };
    const area = areaOf(String(properties.code ?? ""));
    const onSelect = props().onSelect;
    if (area && onSelect) onSelect(area);
  });
}
