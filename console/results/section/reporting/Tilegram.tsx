import { useId, useState } from "react";
import { cx, useTheme } from "../../../shared";
import { areaPalette } from "../areaColours";
import { hexPoints, HEX_RADIUS } from "../hexGeometry";
import type { CoverageArea, CoverageLevel } from "../sectionApi";
import { areaValue } from "./coverageFigures";
import { CoverageLegend, SilentHatch } from "./CoverageLegend";
import { displaySize, tilegramLayout } from "./tilegramLayout";

/** Equal-weight hexagons, one per area, coloured by the share of stations reported. */
export function Tilegram({
  level,
  areas,
  onSelect,
}: {
  level: CoverageLevel;
  areas: readonly CoverageArea[];
  onSelect: (area: CoverageArea) => void;
}) {
  const palette = areaPalette(useTheme().resolved);
  const hatchId = `hatch-${useId().replace(/:/g, "")}`;
  const [hovered, setHovered] = useState<CoverageArea | null>(null);
  const { tiles, size } = tilegramLayout(areas, level);
  const drawn = displaySize(size);
  const hint =
    level === "county"
      ? "Equal-weight tilegram: every county reads at the same size, so colour is the only signal. Hatched areas have reported nothing."
      : "Equal-weight grid in code order. Positions are not geographic. Hatched areas have reported nothing.";
  return (
    <div className="flex flex-col gap-2">
      <svg
        data-testid="area-tilegram"
        role="group"
        aria-label={`${level} coverage tilegram`}
        viewBox={`0 0 ${size.width.toFixed(2)} ${size.height.toFixed(2)}`}
        width={drawn.width}
        height={drawn.height}
        className="max-w-full self-center"
      >
        <defs>
          <SilentHatch id={hatchId} palette={palette} />
        </defs>
        {tiles.map(({ area, x, y }) => {
          const value = areaValue(area);
          const points = hexPoints(x, y, HEX_RADIUS - 1);
          const select = () => onSelect(area);
          return (
            <g
              key={area.code}
              data-testid={`tile-${area.code}`}
              role="button"
              tabIndex={0}
              aria-label={`${area.name} - ${value.label}`}
              className="cursor-pointer outline-none focus-visible:[&>polygon]:stroke-primary"
              onClick={select}
              onKeyDown={(event) => {
                if (event.key === "Enter" || event.key === " ") {
                  event.preventDefault();
                  select();
                }
              }}
              onMouseEnter={() => setHovered(area)}
              onMouseLeave={() => setHovered(null)}
              onFocus={() => setHovered(area)}
              onBlur={() => setHovered(null)}
            >
              <polygon
                points={points}
                fill={value.silent ? palette.silent : palette.ramp(value.percent / 100)}
                stroke={palette.stroke}
                strokeWidth={0.6}
              />
              {value.silent && <polygon points={points} fill={`url(#${hatchId})`} />}
              <text
                x={x}
                y={y + 3}
                textAnchor="middle"
                fontSize="8.5"
                className={cx(
                  "pointer-events-none",
                  !value.silent && value.percent > 70 ? "fill-background" : "fill-foreground",
                )}
              >
                {area.name.slice(0, 8)}
              </text>
            </g>
          );
        })}
      </svg>
      <CoverageLegend palette={palette} />
      <p className="min-h-5 text-xs text-muted-foreground" aria-live="polite">
        {hovered ? `${hovered.name} - ${areaValue(hovered).label}` : hint}
      </p>
    </div>
  );
}
