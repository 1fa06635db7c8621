import { Minus, Plus, RotateCcw } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { PointerEvent as ReactPointerEvent } from "react";
import { useNavigate } from "react-router";
import { isNationalRace, raceScope, useCampaign } from "../../../campaigns";
import { Button, cx, formatPercent, percentOf, useTheme, ViewSwitcher } from "../../../shared";
import { Card } from "../../dashboard/Card";
import { fetchDashboardSnapshot } from "../../snapshot";
import type { AreaTally } from "../../snapshot";
import { areaPalette } from "../areaColours";
import { drillRoute } from "../drillPath";
import { COUNTY_GRID, heatmapCentre, heatmapSize, hexPoints } from "../hexGeometry";
import type { CountyCell } from "../hexGeometry";
import { fetchMapStations } from "../sectionApi";
import type { MapStation } from "../sectionApi";
import { CountyDetail } from "./CountyDetail";
import type { StationsLoad } from "./CountyDetail";
import {
  countyFill,
  labelOnDark,
  METRICS,
  metricText,
  stationPoint,
  tileName,
  visibleWindow,
  zoomedOrigin,
  ZOOM_STEPS,
} from "./heatmapFigures";
import type { HeatMetric } from "./heatmapFigures";
import { StationPopup } from "./StationPopup";

const TILE_RADIUS = 25;
const COUNTY_STATION_LIMIT = 600;
const SIZE = heatmapSize();
/** Pixels the pointer may move before a press counts as a drag rather than a click. */
const DRAG_SLOP = 3;

function useCountyTallies(campaignId: string): AreaTally[] | null {
  const [tallies, setTallies] = useState<AreaTally[] | null>(null);
  useEffect(() => {
    let live = true;
    fetchDashboardSnapshot(campaignId).then(
      (snapshot) => live && setTallies(snapshot.county_tallies),
      // A failed snapshot hides the heatmap.
      () => live && setTallies([]),
    );
    return () => {
      live = false;
    };
  }, [campaignId]);
  return tallies;
}

function useCountyStations(campaignId: string, countyId: number | null): StationsLoad {
  const [load, setLoad] = useState<StationsLoad>({ status: "loading" });
  useEffect(() => {
    if (countyId === null) return;
    let live = true;
    setLoad({ status: "loading" });
    fetchMapStations(campaignId, { county_id: countyId, limit: COUNTY_STATION_LIMIT }).then(
      (result) => live && setLoad({ status: "done", stations: result.stations }),
      () => live && setLoad({ status: "error" }),
    );
    return () => {
      live = false;
    };
  }, [campaignId, countyId]);
  return load;
}

function accessibleName(cell: CountyCell, tally: AreaTally | undefined): string {
  const turnout = tally ? formatPercent(tally.turnout_pct) : "-";
  const reporting = tally
    ? formatPercent(percentOf(tally.stations_reported, tally.stations_total))
    : "-";
  return `${cell.name} county - ${turnout} turnout, ${reporting} reported`;
}

/** The counties as hexagons coloured by turnout, lead share or reporting. */
export function ResultsHeatmap() {
  const { campaignId, campaign, loaded } = useCampaign();
  const palette = areaPalette(useTheme().resolved);
  const tallies = useCountyTallies(campaignId);
  const [metric, setMetric] = useState<HeatMetric>("turnout");
  const navigate = useNavigate();
  // Zoom step and the visible window's origin, always inside the picture.
  const [frame, setFrame] = useState({ zoomIndex: 0, origin: { x: 0, y: 0 } });
  const { zoomIndex, origin } = frame;
  const [selected, setSelected] = useState<number | null>(null);
  const [station, setStation] = useState<MapStation | null>(null);
  const stations = useCountyStations(campaignId, selected);
  const svgRef = useRef<SVGSVGElement | null>(null);
  const drag = useRef<{ x: number; y: number; origin: { x: number; y: number } } | null>(null);
  // A drag that moved the view ends in a click that must not select a county.
  const panned = useRef(false);
  const zoom = ZOOM_STEPS[zoomIndex];
  const view = visibleWindow(SIZE, zoom, origin);
  const byId = useMemo(
    () => new Map((tallies ?? []).map((tally) => [tally.area_id, tally])),
    [tallies],
  );

  /** One zoom step in or out, keeping the point at `at` (fractions of the view) in place. */
  const step = useCallback((delta: number, at?: { x: number; y: number }) => {
    setFrame((current) => {
      const index = Math.min(ZOOM_STEPS.length - 1, Math.max(0, current.zoomIndex + delta));
      if (index === current.zoomIndex) return current;
      const from = ZOOM_STEPS[current.zoomIndex];
      const to = ZOOM_STEPS[index];
      return { zoomIndex: index, origin: zoomedOrigin(SIZE, from, to, current.origin, at) };
    });
  }, []);

  // The wheel listener must be able to keep the page from scrolling.
  useEffect(() => {
    const svg = svgRef.current;
    if (!svg) return;
    const onWheel = (event: WheelEvent) => {
      if (event.ctrlKey || event.shiftKey) return;
      event.preventDefault();
      const box = svg.getBoundingClientRect();
      const at =
        box.width > 0 && box.height > 0
          ? { x: (event.clientX - box.left) / box.width, y: (event.clientY - box.top) / box.height }
          : undefined;
      step(event.deltaY < 0 ? 1 : -1, at);
    };
    svg.addEventListener("wheel", onWheel, { passive: false });
    return () => svg.removeEventListener("wheel", onWheel);
  });

  const show =
    loaded &&
    tallies !== null &&
    tallies.length > 0 &&
    ((campaign !== null && isNationalRace(campaign)) || tallies.length >= 2);
  if (!show) return null;

  const scope = raceScope(campaign).name;
  const reported = tallies.reduce((sum, tally) => sum + tally.stations_reported, 0);
  const total = tallies.reduce((sum, tally) => sum + tally.stations_total, 0);
  const legend = METRICS.find((option) => option.value === metric)?.legend;

  const onPointerDown = (event: ReactPointerEvent<SVGSVGElement>) => {
    panned.current = false;
    if (zoom === 1 || event.button !== 0) return;
    drag.current = { x: event.clientX, y: event.clientY, origin: { x: view.x, y: view.y } };
  };
  const onPointerMove = (event: ReactPointerEvent<SVGSVGElement>) => {
    const start = drag.current;
    const svg = svgRef.current;
    if (!start || !svg) return;
    // The button was let go outside the picture before the drag began.
    if ((event.buttons & 1) === 0) {
      drag.current = null;
      return;
    }
    if (
      !panned.current &&
      Math.abs(event.clientX - start.x) + Math.abs(event.clientY - start.y) > DRAG_SLOP
    ) {
      panned.current = true;
      // Keep panning when the pointer leaves the picture. Only a real drag
      // captures it, so a plain click still reaches the county under it.
      svg.setPointerCapture(event.pointerId);
    }
    const unitsPerPixel = view.width / (svg.clientWidth || SIZE.width);
    const moved = visibleWindow(SIZE, zoom, {
      x: start.origin.x - (event.clientX - start.x) * unitsPerPixel,
      y: start.origin.y - (event.clientY - start.y) * unitsPerPixel,
    });
    setFrame({ zoomIndex, origin: { x: moved.x, y: moved.y } });
  };
  const endDrag = () => {
    drag.current = null;
  };
  const reset = () => {
    setFrame({ zoomIndex: 0, origin: { x: 0, y: 0 } });
    setSelected(null);
  };

  const selectedCell = COUNTY_GRID.find((cell) => cell.id === selected) ?? null;
  const dots =
    selected !== null && stations.status === "done"
      ? stations.stations.filter((s) => s.lat !== undefined && s.lng !== undefined)
      : [];

  return (
    <Card
      caption={`${reported.toLocaleString("en-KE")} of ${total.toLocaleString("en-KE")} stations · ${formatPercent(percentOf(reported, total))}`}
      title={`${scope} Results Map`}
      actions={
        <ViewSwitcher
          views={METRICS.map(({ value, label }) => ({ value, label }))}
          value={metric}
          onChange={setMetric}
          label="Heatmap metric"
        />
      }
    >
      <div data-testid="kenya-heatmap" className="flex flex-col gap-3">
        <div className="relative">
          <svg
            ref={svgRef}
            role="group"
            aria-label={`${scope} results heatmap by county`}
            viewBox={`${view.x.toFixed(2)} ${view.y.toFixed(2)} ${view.width.toFixed(2)} ${view.height.toFixed(2)}`}
            className={cx(
              "mx-auto block h-auto w-full max-w-[560px] touch-none select-none",
              zoom > 1 && "cursor-grab",
            )}
            onPointerDown={onPointerDown}
            onClickCapture={(event) => {
              if (!panned.current) return;
              panned.current = false;
              event.stopPropagation();
            }}
            onPointerMove={onPointerMove}
            onPointerUp={endDrag}
            onPointerCancel={endDrag}
          >
            {COUNTY_GRID.map((cell) => {
              const tally = byId.get(cell.id);
              const { x, y } = heatmapCentre(cell.column, cell.row);
              const isSelected = cell.id === selected;
              const textClass = labelOnDark(tally, metric) ? "fill-background" : "fill-foreground";
              return (
                <g key={cell.id}>
                  <g
                    role="button"
                    tabIndex={0}
                    aria-label={accessibleName(cell, tally)}
                    aria-pressed={isSelected}
                    className="group cursor-pointer outline-none"
                    onClick={() => setSelected(cell.id)}
                    onKeyDown={(event) => {
                      if (event.key === "Enter" || event.key === " ") {
                        event.preventDefault();
                        setSelected(cell.id);
                      }
                    }}
                  >
                    <polygon
                      points={hexPoints(x, y, TILE_RADIUS)}
                      fill={countyFill(tally, metric, palette)}
                      stroke={isSelected ? "var(--primary)" : palette.stroke}
                      strokeWidth={isSelected ? 2.5 : 0.6}
                      style={
                        isSelected ? { filter: "drop-shadow(0 0 4px var(--primary))" } : undefined
                      }
                      className={cx(
                        !isSelected &&
                          "group-hover:stroke-foreground group-hover:[stroke-width:1.5] group-focus-visible:stroke-foreground group-focus-visible:[stroke-width:1.5]",
                      )}
                    />
                  </g>
                  {/* Map labels drawn over the tile, outside the button: its name states the same figures in full. */}
                  <g aria-hidden className={cx("pointer-events-none", textClass)}>
                    <text x={x} y={tally ? y - 2 : y + 3} textAnchor="middle" fontSize="8">
                      {tileName(cell.name)}
                    </text>
                    {tally && (
                      <text
                        x={x}
                        y={y + 9}
                        textAnchor="middle"
                        fontSize="8"
                        className="font-mono font-semibold"
                      >
                        {metricText(tally, metric)}
                      </text>
                    )}
                  </g>
                </g>
              );
            })}
            {dots.map((dot) => {
              const point = stationPoint(dot.lat as number, dot.lng as number, SIZE);
              return (
                <circle
                  key={dot.station_id}
                  cx={point.x}
                  cy={point.y}
                  r={dot.reported ? 2.4 : 1.8}
                  fill={dot.reported ? "var(--success)" : "var(--muted-foreground)"}
                  className="cursor-pointer"
                  onClick={() => setStation(dot)}
                >
                  <title>{`${dot.station_name} - ${dot.reported ? "reported" : "pending"}`}</title>
                </circle>
              );
            })}
          </svg>
          <div className="absolute top-0 right-0 flex flex-col gap-1">
            <Button
              variant="outline"
              size="sm"
              aria-label="Zoom in"
              disabled={zoomIndex === ZOOM_STEPS.length - 1}
              onClick={() => step(1)}
            >
              <Plus className="size-3.5" aria-hidden />
            </Button>
            <Button
              variant="outline"
              size="sm"
              aria-label="Zoom out"
              disabled={zoomIndex === 0}
              onClick={() => step(-1)}
            >
              <Minus className="size-3.5" aria-hidden />
            </Button>
            <Button variant="outline" size="sm" aria-label="Reset view" onClick={reset}>
              <RotateCcw className="size-3.5" aria-hidden />
            </Button>
          </div>
        </div>
        <div className="flex flex-wrap items-center gap-2 text-xs text-muted-foreground">
          <span className="font-medium text-foreground">{legend}</span>
          <span
            aria-hidden
            className="inline-block h-2.5 w-28 rounded-sm border border-border"
            style={{
              background: `linear-gradient(to right, ${palette.ramp(0)}, ${palette.ramp(1)})`,
            }}
          />
          <span>0% → 100%</span>
          {metric === "leading" && (
            <span>· shade shows the leader's margin, never a party colour</span>
          )}
          <span className="ml-auto font-mono">Zoom {zoom}×</span>
        </div>
        {selectedCell && (
          <CountyDetail
            name={selectedCell.name}
            tally={byId.get(selectedCell.id)}
            stations={stations}
            onClose={() => setSelected(null)}
            onStation={setStation}
            onConstituency={(chip) =>
              navigate(
                drillRoute(campaignId, [
                  { level: "county", id: selectedCell.id },
                  { level: "constituency", id: chip.id },
                ]),
              )
            }
          />
        )}
      </div>
      {station && <StationPopup station={station} onClose={() => setStation(null)} />}
    </Card>
  );
}
