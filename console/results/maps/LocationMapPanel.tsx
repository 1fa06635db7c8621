// A small map of one or more captured points with a marker each and, under
// it, the place near the first point. Hides itself when the map errors, does
// not finish loading within MAP_LOAD_TIMEOUT_MS, or cannot be created.
import type { Map as MapLibreMap } from "maplibre-gl";
import { useEffect, useRef, useState } from "react";
import { useTheme } from "../../shared";
import { loadMapLibre, MAP_LOAD_TIMEOUT_MS, styleUrl, type MapLibreModule } from "./mapLibre";
import { lookupPlace } from "./placeLookup";

export interface MapPoint {
  lat: number;
  lng: number;
  label?: string;
}

export interface LocationMapProps {
  points: readonly MapPoint[];
  zoom?: number;
  /** The map's height in pixels. */
  height?: number;
}

export const LOCATION_PLACEHOLDER_HEIGHT = 224;

export function LocationMapPanel({ points, zoom = 14, height = 224 }: LocationMapProps) {
  const { resolved: theme } = useTheme();
  const container = useRef<HTMLDivElement>(null);
  const [maplibre, setMapLibre] = useState<MapLibreModule | null>(null);
  const [failed, setFailed] = useState(false);
  const [place, setPlace] = useState<string | null>(null);
  // Points arrive as new arrays on every render of the caller; compare by value.
  const pointsKey = JSON.stringify(points.map((p) => [p.lat, p.lng, p.label ?? ""]));
  const firstLat = points[0]?.lat;
  const firstLng = points[0]?.lng;

  useEffect(() => {
    let active = true;
    loadMapLibre().then(
      (module) => active && setMapLibre(() => module),
      () => active && setFailed(true),
    );
    return () => {
      active = false;
    };
  }, []);

  useEffect(() => {
    setFailed(false); // shown anew: a new point gets a new chance
  }, [pointsKey]);

  useEffect(() => {
    setPlace(null);
    if (firstLat === undefined || firstLng === undefined) return;
    let active = true;
    void lookupPlace(firstLat, firstLng).then((found) => active && setPlace(found));
    return () => {
      active = false;
    };
  }, [firstLat, firstLng]);

  useEffect(() => {
    const shown: readonly MapPoint[] = (JSON.parse(pointsKey) as [number, number, string][]).map(
      ([lat, lng, label]) => ({ lat, lng, label }),
    );
    if (!maplibre || failed || !container.current || shown.length === 0) return;
    let map: MapLibreMap | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let done = false;
    const fail = () => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      setFailed(true);
    };
    try {
      const created = new maplibre.Map({
        container: container.current,
        style: styleUrl(theme),
        center: [shown[0].lng, shown[0].lat],
        zoom,
        attributionControl: { compact: true },
      });
      map = created;
      created.addControl(new maplibre.NavigationControl({ showCompass: false }));
      timer = setTimeout(fail, MAP_LOAD_TIMEOUT_MS);
      created.on("error", fail);
      created.on("load", () => clearTimeout(timer));
      shown.forEach((point, index) => {
        const marker = new maplibre.Marker().setLngLat([point.lng, point.lat]);
        const text = [point.label, index === 0 ? place : null].filter(Boolean).join(" · ");
        if (text) marker.setPopup(new maplibre.Popup({ closeButton: false }).setText(text));
        marker.addTo(created);
      });
      if (shown.length > 1) {
        const bounds = new maplibre.LngLatBounds();
        for (const point of shown) bounds.extend([point.lng, point.lat]);
        created.fitBounds(bounds, { padding: 48, maxZoom: 15, duration: 0 });
      }
    } catch {
      fail();
    }
    return () => {
      done = true;
      clearTimeout(timer);
      map?.remove();
    };
  }, [maplibre, failed, pointsKey, zoom, theme, place]);

  if (points.length === 0 || failed) return null;
  if (!maplibre) {
    return (
      <div
        data-testid="location-map-loading"
        className="animate-pulse rounded-md bg-muted"
        style={{ height: LOCATION_PLACEHOLDER_HEIGHT }}
      />
    );
  }
  return (
    <div data-testid="location-map" className="flex flex-col gap-1">
      <div
        ref={container}
        className="overflow-hidden rounded-md border border-border"
        style={{ height }}
      />
      {place && (
        <p data-testid="location-map-place" className="truncate text-xs text-muted-foreground">
          Near {place}
        </p>
      )}
    </div>
  );
}
