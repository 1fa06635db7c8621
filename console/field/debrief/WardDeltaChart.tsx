import { useMemo } from "react";
import { Bar, BarChart, Cell, ReferenceLine, XAxis, YAxis } from "recharts";
import type { DebriefWard, WardDeltaRow } from "./debriefReport";
import { wardDeltaRows } from "./debriefReport";

const ROW_HEIGHT = 26;
const NAME_WIDTH = 160;
const LABEL_WIDTH = 72;
// Election night has a thousand wards and more: the chart scrolls inside its card.
const MAX_VISIBLE_HEIGHT = 520;

interface TickProps {
  x?: number | string;
  y?: number | string;
  payload?: { index?: number; value?: string };
}

function NameTick({ x = 0, y = 0, payload }: TickProps) {
  const text = payload?.value ?? "";
  return (
    <text x={x} y={y} dy={4} textAnchor="end" className="fill-foreground text-xs">
      {text.length > 22 ? `${text.slice(0, 21)}…` : text}
    </text>
  );
}

function labelTick(rows: readonly WardDeltaRow[]) {
  return function LabelTick({ x = 0, y = 0, payload }: TickProps) {
    const row = rows[payload?.index ?? -1];
    return (
      <text
        x={x}
        y={y}
        dy={4}
        textAnchor="start"
        className={`font-mono text-xs ${row && row.delta >= 0 ? "fill-success" : "fill-muted-foreground"}`}
      >
        {row?.label ?? ""}
      </text>
    );
  };
}

/** Per-ward turnout change against last time, worst first, around a centre line. */
export function WardDeltaChart({ wards }: { wards: readonly DebriefWard[] }) {
  const rows = useMemo(() => wardDeltaRows(wards), [wards]);
  const LabelTick = useMemo(() => labelTick(rows), [rows]);
  if (rows.length === 0) {
    return (
      <p className="py-6 text-center text-sm text-muted-foreground">
        No baseline turnout to compare against - upload a baseline to unlock this view.
      </p>
    );
  }
  // Bars span |change| / m of a half-track: the axis runs from -m to m.
  const scale = Math.max(0.1, ...rows.map((row) => Math.abs(row.delta)));
  const height = rows.length * ROW_HEIGHT + 8;
  return (
    <div className="flex flex-col gap-2">
      <div
        data-testid="debrief-ward-delta"
        className="overflow-y-auto"
        style={{ maxHeight: MAX_VISIBLE_HEIGHT }}
      >
        <BarChart
          layout="vertical"
          data={rows}
          margin={{ top: 4, right: 8, bottom: 4, left: 8 }}
          barCategoryGap={6}
          style={{ width: "100%", height }}
          responsive
          accessibilityLayer
        >
          <XAxis type="number" domain={[-scale, scale]} hide allowDataOverflow />
          <YAxis
            yAxisId="names"
            type="category"
            dataKey="name"
            width={NAME_WIDTH}
            tick={NameTick}
            tickLine={false}
            axisLine={false}
            interval={0}
          />
          <YAxis
            yAxisId="labels"
            orientation="right"
            type="category"
            dataKey="key"
            width={LABEL_WIDTH}
            tick={LabelTick}
            tickLine={false}
            axisLine={false}
            interval={0}
          />
          <ReferenceLine yAxisId="names" x={0} className="stroke-border" stroke="currentColor" />
          <Bar yAxisId="names" dataKey="delta" isAnimationActive={false} radius={2}>
            {rows.map((row) => (
              <Cell
                key={row.key}
                className={
                  row.delta >= 0 ? "fill-success stroke-none" : "fill-muted stroke-muted-foreground"
                }
                strokeWidth={row.delta >= 0 ? 0 : 1}
              />
            ))}
          </Bar>
        </BarChart>
      </div>
      <p className="text-xs text-muted-foreground">
        Sorted worst first: bars left of the line came in below last time, green bars right of it
        came in above. Wards without a baseline appear only in the table.
      </p>
    </div>
  );
}
