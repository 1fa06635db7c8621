import { useId } from "react";
import type { AreaPalette } from "../areaColours";

const LEGEND_STEPS = [0.25, 0.5, 0.75, 1];

/** The 45-degree hatch that marks areas that have reported nothing. */
export function SilentHatch({ id, palette }: { id: string; palette: AreaPalette }) {
  return (
    <pattern
      id={id}
      width="6"
      height="6"
      patternUnits="userSpaceOnUse"
      patternTransform="rotate(45)"
    >
      <line x1="0" y1="0" x2="0" y2="6" stroke={palette.hatch} strokeWidth="1.5" opacity="0.5" />
    </pattern>
  );
}

/**
 * The key to the coverage colours: "none" (hatched, as the tilegram draws it,
 * unless `hatched` is false), then the share of stations reported.
 */
export function CoverageLegend({
  palette,
  hatched = true,
}: {
  palette: AreaPalette;
  hatched?: boolean;
}) {
  const hatchId = `legend-hatch-${useId().replace(/:/g, "")}`;
  return (
    <div className="flex flex-wrap items-center gap-2 text-xs text-muted-foreground">
      <span className="inline-flex items-center gap-1">
        <svg width="14" height="14" aria-hidden>
          <defs>
            <SilentHatch id={hatchId} palette={palette} />
          </defs>
          <rect
            width="14"
            height="14"
            fill={palette.silent}
            stroke={palette.stroke}
            strokeWidth="0.6"
          />
          {hatched && <rect width="14" height="14" fill={`url(#${hatchId})`} />}
        </svg>
        none
      </span>
      {LEGEND_STEPS.map((step) => (
        <span key={step} className="inline-flex items-center gap-1">
          <span
            aria-hidden
            className="inline-block size-3.5 rounded-sm border border-border"
            style={{ background: palette.ramp(step) }}
          />
          {step * 100}%
        </span>
      ))}
      <span>of stations reported</span>
    </div>
  );
}
