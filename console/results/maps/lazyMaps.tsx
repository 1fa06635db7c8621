// The maps as the rest of the console uses them: each drawn from its own
// chunk on first show, so no map code loads before a map is on screen.
import { Component, lazy, Suspense, type ComponentType, type ReactNode } from "react";
import type { DrillMapArea, DrillMapProps } from "./DrillMap";
import type { LocationMapProps } from "./LocationMapPanel";

/** Shows `fallback` when its children fail to load or draw. */
class MapBoundary extends Component<
  { fallback: ReactNode; onFail?: () => void; children: ReactNode },
  { failed: boolean }
> {
  state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  componentDidCatch() {
    this.props.onFail?.();
  }
  render() {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}

const LazyDrillMap = lazy(async () => ({
  default: (await import("./DrillMap")).DrillMap as ComponentType<DrillMapProps<DrillMapArea>>,
}));

/** The coverage map of a level, falling back to `fallback` on any failure. */
export function DrillMap<A extends DrillMapArea>(props: DrillMapProps<A>) {
  return (
    <MapBoundary fallback={props.fallback} onFail={props.onFail}>
      <Suspense fallback={<div className="h-[420px]" aria-busy="true" />}>
        <LazyDrillMap {...(props as unknown as DrillMapProps<DrillMapArea>)} />
      </Suspense>
    </MapBoundary>
  );
}

const LazyLocationMap = lazy(async () => ({
  default: (await import("./LocationMapPanel")).LocationMapPanel,
}));

/** A small map of captured points with the place near the first; nothing without points. */
export function LocationMap(props: LocationMapProps) {
  if (props.points.length === 0) return null;
  return (
    <MapBoundary fallback={null}>
      <Suspense fallback={<div className="h-56 animate-pulse rounded-md bg-muted" />}>
        <LazyLocationMap {...props} />
      </Suspense>
    </MapBoundary>
  );
}
