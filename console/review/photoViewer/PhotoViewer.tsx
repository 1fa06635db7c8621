import { Maximize2, Minimize2, Minus, Move, Plus, RotateCcw, SquareDashed, X } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { KeyboardEvent, PointerEvent } from "react";
import { Button, cx } from "../../shared";
import {
  MAX_ZOOM,
  MIN_ZOOM,
  fitScale,
  imageTransform,
  keepsRegion,
  pointerToImage,
  spanRect,
  stepZoom,
  zoomLabel,
  type Point,
  type Size,
} from "./geometry";

/** A rectangle marked on the photo, in fractions of its width and height. */
export interface PhotoRegion {
  id: string;
  label: string;
  x: number;
  y: number;
  w: number;
  h: number;
  color: string;
}

export interface PhotoViewerProps {
  /** The photo to show; without one the frame shows that there is none. */
  src?: string | null;
  alt?: string;
  regions?: readonly PhotoRegion[];
  onRegionsChange?: (regions: PhotoRegion[]) => void;
  nextRegionLabel?: string;
  regionsEnabled?: boolean;
  testId?: string;
  /** Frame height outside full screen, in pixels. */
  height?: number;
}

type ImageState = "loading" | "ready" | "error";
type Mode = "pan" | "annotate";
type Drag =
  | { kind: "pan"; start: Point; startPan: Point }
  | { kind: "annotate"; start: Point; regionId: string }
  | null;

export const REGION_COLOR = "var(--warning)";
const NO_REGIONS: readonly PhotoRegion[] = [];
const ORIGIN: Point = { x: 0, y: 0 };

let lastRegionTime = 0;
/** "ann-" and the creation time in milliseconds, moved on by one when two land in the same one. */
function newRegionId(): string {
  lastRegionTime = Math.max(Date.now(), lastRegionTime + 1);
  return `ann-${lastRegionTime}`;
}

const toolbarButton = "h-9 min-h-9";

/**
 * Shows a results-form photo fitted into its frame, with zoom (1 to 6 times),
 * pan, full screen and rectangles the reviewer marks on it. The regions are
 * the caller's: the viewer reports every change and takes over a new list.
 */
export function PhotoViewer({
  src,
  alt = "results form photograph",
  regions: givenRegions = NO_REGIONS,
  onRegionsChange,
  nextRegionLabel = "Region",
  regionsEnabled = true,
  testId = "photo-viewer",
  height = 520,
}: PhotoViewerProps) {
  const frameRef = useRef<HTMLDivElement>(null);
  const [zoom, setZoom] = useState(MIN_ZOOM);
  const [fit, setFit] = useState(1);
  const [pan, setPan] = useState<Point>(ORIGIN);
  const [fullscreen, setFullscreen] = useState(false);
  const [imageState, setImageState] = useState<ImageState>("loading");
  const [natural, setNatural] = useState<Size>({ width: 0, height: 0 });
  const [frameSize, setFrameSize] = useState<Size>({ width: 0, height: 0 });
  const [mode, setMode] = useState<Mode>("pan");
  const [drag, setDrag] = useState<Drag>(null);
  const [regions, setRegions] = useState<readonly PhotoRegion[]>(givenRegions);

  // A new list from the caller replaces the one drawn.
  const [seenRegions, setSeenRegions] = useState(givenRegions);
  if (seenRegions !== givenRegions) {
    setSeenRegions(givenRegions);
    setRegions(givenRegions);
  }

  // A new photo starts loading afresh.
  const [seenSrc, setSeenSrc] = useState(src);
  if (seenSrc !== src) {
    setSeenSrc(src);
    setImageState("loading");
    setNatural({ width: 0, height: 0 });
  }

  const ready = Boolean(src) && imageState === "ready";
  const scale = fit * zoom;

  const changeRegions = useCallback(
    (next: PhotoRegion[]) => {
      setRegions(next);
      onRegionsChange?.(next);
    },
    [onRegionsChange],
  );

  const measure = useCallback(() => {
    const frame = frameRef.current;
    if (!frame) return;
    const box = frame.getBoundingClientRect();
    const size = { width: box.width, height: box.height };
    setFrameSize((current) =>
      current.width === size.width && current.height === size.height ? current : size,
    );
    const next = fitScale(size, natural);
    if (next !== null) setFit(next);
  }, [natural]);

  // Refit when the frame changes size, on full screen and when the photo's state changes.
  useLayoutEffect(measure, [measure, fullscreen, imageState]);
  useEffect(() => {
    const frame = frameRef.current;
    if (!frame || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => measure());
    observer.observe(frame);
    return () => observer.disconnect();
  }, [measure]);

  const zoomBy = useCallback((direction: 1 | -1) => setZoom((z) => stepZoom(z, direction)), []);
  const reset = useCallback(() => {
    setZoom(MIN_ZOOM);
    setPan(ORIGIN);
  }, []);

  // Control or Command with the wheel zooms; a plain wheel turn scrolls the page.
  // Attached by hand: React's wheel listener is passive and cannot stop the page.
  const readyRef = useRef(ready);
  readyRef.current = ready;
  useEffect(() => {
    const frame = frameRef.current;
    if (!frame) return;
    const onWheel = (event: WheelEvent) => {
      if (!(event.ctrlKey || event.metaKey)) return;
      event.preventDefault();
      if (!readyRef.current || event.deltaY === 0) return;
      setZoom((z) => stepZoom(z, event.deltaY < 0 ? 1 : -1));
    };
    frame.addEventListener("wheel", onWheel, { passive: false });
    return () => frame.removeEventListener("wheel", onWheel);
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    switch (event.key) {
      case "+":
      case "=":
        event.preventDefault();
        if (ready) zoomBy(1);
        break;
      case "-":
      case "_":
        event.preventDefault();
        if (ready) zoomBy(-1);
        break;
      case "0":
        event.preventDefault();
        reset();
        break;
      case "Escape":
        if (fullscreen) {
          event.preventDefault();
          setFullscreen(false);
        }
        break;
    }
  };

  const imagePoint = (event: PointerEvent<HTMLDivElement>): Point => {
    const box = event.currentTarget.getBoundingClientRect();
    return pointerToImage(
      { x: event.clientX, y: event.clientY },
      { left: box.left, top: box.top, width: box.width, height: box.height },
      natural,
      pan,
      scale,
    );
  };

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (!ready || event.button !== 0) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    if (mode === "annotate" && regionsEnabled) {
      const start = imagePoint(event);
      const region: PhotoRegion = {
        id: newRegionId(),
        label: nextRegionLabel,
        x: start.x,
        y: start.y,
        w: 0,
        h: 0,
        color: REGION_COLOR,
      };
      setDrag({ kind: "annotate", start, regionId: region.id });
      changeRegions([...regions, region]);
    } else {
      setDrag({ kind: "pan", start: { x: event.clientX, y: event.clientY }, startPan: pan });
    }
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (!drag) return;
    if (drag.kind === "pan") {
      setPan({
        x: drag.startPan.x + event.clientX - drag.start.x,
        y: drag.startPan.y + event.clientY - drag.start.y,
      });
      return;
    }
    const rect = spanRect(drag.start, imagePoint(event));
    changeRegions(
      regions.map((region) => (region.id === drag.regionId ? { ...region, ...rect } : region)),
    );
  };

  const endDrag = (event: PointerEvent<HTMLDivElement>) => {
    if (!drag) return;
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) {
      event.currentTarget.releasePointerCapture(event.pointerId);
    }
    if (drag.kind === "annotate") {
      const drawn = regions.find((region) => region.id === drag.regionId);
      if (drawn && !keepsRegion(drawn)) {
        changeRegions(regions.filter((region) => region.id !== drag.regionId));
      }
    }
    setDrag(null);
  };

  const onImageLoad = (image: HTMLImageElement) => {
    setNatural({ width: image.naturalWidth, height: image.naturalHeight });
    setImageState("ready");
  };

  const annotating = mode === "annotate" && regionsEnabled;
  const cursor = !ready
    ? "default"
    : annotating
      ? "crosshair"
      : drag?.kind === "pan"
        ? "grabbing"
        : "grab";
  const panned = pan.x !== 0 || pan.y !== 0;
  const outline = 2 / scale;

  return (
    <div
      data-testid={testId}
      data-fullscreen={fullscreen ? "true" : "false"}
      className="flex flex-col gap-2"
    >
      <div className="flex flex-wrap items-center gap-2">
        <div role="group" aria-label="Zoom" className="flex items-center gap-1">
          <Button
            variant="outline"
            size="sm"
            className={toolbarButton}
            aria-label="Zoom out"
            data-testid="photo-zoom-out"
            disabled={zoom <= MIN_ZOOM || !ready}
            onClick={() => zoomBy(-1)}
          >
            <Minus className="size-3.5" aria-hidden />
          </Button>
          <span
            data-testid="photo-zoom-level"
            aria-live="polite"
            className="w-12 text-center font-mono text-xs tabular-nums"
          >
            {zoomLabel(zoom)}
          </span>
          <Button
            variant="outline"
            size="sm"
            className={toolbarButton}
            aria-label="Zoom in"
            data-testid="photo-zoom-in"
            disabled={zoom >= MAX_ZOOM || !ready}
            onClick={() => zoomBy(1)}
          >
            <Plus className="size-3.5" aria-hidden />
          </Button>
          <Button
            variant="ghost"
            size="sm"
            className={toolbarButton}
            aria-label="Reset view"
            data-testid="photo-reset"
            disabled={zoom === MIN_ZOOM && !panned}
            onClick={reset}
          >
            <RotateCcw className="size-3.5" aria-hidden />
            Reset
          </Button>
        </div>
        {regionsEnabled && (
          <div role="group" aria-label="Mode" className="flex items-center gap-1">
            {(
              [
                ["pan", "Pan", "Pan mode", Move],
                ["annotate", "Annotate", "Annotate mode", SquareDashed],
              ] as const
            ).map(([value, text, name, Icon]) => (
              <Button
                key={value}
                variant={mode === value ? "primary" : "outline"}
                size="sm"
                className={toolbarButton}
                aria-label={name}
                aria-pressed={mode === value}
                data-testid={`photo-mode-${value}`}
                onClick={() => setMode(value)}
              >
                <Icon className="size-3.5" aria-hidden />
                {text}
              </Button>
            ))}
            {regions.length > 0 && (
              <Button
                variant="ghost"
                size="sm"
                className={toolbarButton}
                aria-label="Clear annotations"
                data-testid="photo-clear-annotations"
                onClick={() => changeRegions([])}
              >
                Clear
              </Button>
            )}
          </div>
        )}
        <Button
          variant="outline"
          size="sm"
          className={cx(toolbarButton, "ml-auto")}
          aria-label={fullscreen ? "Exit fullscreen" : "Enter fullscreen"}
          data-testid="photo-fullscreen-toggle"
          onClick={() => setFullscreen((on) => !on)}
        >
          {fullscreen ? (
            <Minimize2 className="size-3.5" aria-hidden />
          ) : (
            <Maximize2 className="size-3.5" aria-hidden />
          )}
          {fullscreen ? "Exit" : "Fullscreen"}
        </Button>
      </div>

      <div
        ref={frameRef}
        role="img"
        aria-label={alt}
        tabIndex={0}
        data-testid="photo-viewer-frame"
        onKeyDown={onKeyDown}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
        style={{ height: fullscreen ? undefined : height, cursor, touchAction: "none" }}
        className={cx(
          "relative overflow-hidden bg-secondary select-none focus-visible:outline-2 focus-visible:outline-ring",
          fullscreen ? "fixed inset-0 z-50" : "rounded-lg border border-border",
        )}
      >
        {src ? (
          <>
            <div
              className="absolute top-0 left-0"
              style={{
                width: natural.width || undefined,
                height: natural.height || undefined,
                transformOrigin: "0 0",
                transform: ready ? imageTransform(frameSize, natural, pan, scale) : undefined,
                transition: drag ? "none" : "transform 120ms ease",
                willChange: "transform",
                visibility: ready ? "visible" : "hidden",
              }}
            >
              <img
                key={src}
                src={src}
                alt={alt}
                data-testid="photo-image"
                draggable={false}
                decoding="async"
                onLoad={(event) => onImageLoad(event.currentTarget)}
                onError={() => setImageState("error")}
                className="block h-full w-full max-w-none"
              />
              {regions.map((region) => (
                <div
                  key={region.id}
                  data-testid={`photo-annotation-${region.id}`}
                  className="pointer-events-none absolute"
                  style={{
                    left: `${region.x * 100}%`,
                    top: `${region.y * 100}%`,
                    width: `${region.w * 100}%`,
                    height: `${region.h * 100}%`,
                    background: "rgba(255, 170, 0, 0.15)",
                    outline: `${outline}px solid ${region.color}`,
                  }}
                >
                  <span
                    className="absolute font-bold whitespace-nowrap text-warning"
                    style={{
                      left: 4 / scale,
                      top: 14 / scale - 12 / scale,
                      fontSize: 12 / scale,
                      lineHeight: 1,
                      textShadow: `0 0 ${2 / scale}px #fff, 0 0 ${2 / scale}px #fff`,
                    }}
                  >
                    {region.label}
                  </span>
                </div>
              ))}
            </div>
            {imageState === "loading" && (
              <div
                data-testid="photo-loading"
                className="absolute inset-0 flex items-center justify-center text-sm text-muted-foreground"
              >
                Loading photo…
              </div>
            )}
            {imageState === "error" && (
              <div
                data-testid="photo-error"
                className="absolute inset-0 flex flex-col items-center justify-center gap-1 text-center text-sm text-destructive"
              >
                <p className="font-medium">Could not load photo</p>
                <p>Check the network or try again.</p>
              </div>
            )}
          </>
        ) : (
          <div
            data-testid="photo-unavailable"
            className="absolute inset-0 flex flex-col items-center justify-center gap-1 p-4 text-center text-sm text-muted-foreground"
          >
            <p className="font-medium text-foreground">No photo available</p>
            <p>This record has no stored Form 34A image to display.</p>
          </div>
        )}
        {fullscreen && (
          <Button
            variant="outline"
            size="sm"
            className={cx(toolbarButton, "absolute top-3 right-3")}
            aria-label="Exit fullscreen"
            data-testid="photo-fullscreen-close"
            onPointerDown={(event) => event.stopPropagation()}
            onClick={() => setFullscreen(false)}
          >
            <X className="size-3.5" aria-hidden />
          </Button>
        )}
      </div>

      {regionsEnabled && regions.length > 0 && (
        <ol data-testid="photo-annotation-list" className="flex flex-col gap-1 text-xs">
          {regions.map((region, index) => (
            <li key={region.id} className="flex items-center gap-2">
              <span
                className="size-2 shrink-0 rounded-full"
                style={{ background: region.color }}
                aria-hidden
              />
              <span className="flex-1 font-mono tabular-nums">
                {index + 1}. {region.label || "Region"} · {Math.round(region.x * 100)}%,{" "}
                {Math.round(region.y * 100)}%
              </span>
              <Button
                variant="link"
                className="text-xs"
                aria-label={`Remove annotation ${index + 1}`}
                data-testid={`photo-annotation-remove-${index}`}
                onClick={() => changeRegions(regions.filter((other) => other.id !== region.id))}
              >
                Remove
              </Button>
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}
