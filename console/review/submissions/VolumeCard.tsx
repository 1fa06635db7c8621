import { Area, AreaChart, Bar, BarChart, CartesianGrid, Tooltip, XAxis, YAxis } from "recharts";
import { ChartTable, ChartCard, formatCount, useChartView, type ViewOption } from "../../shared";
import type { VolumeHour } from "../ocr";
import { cumulativeHours } from "./submissionRows";

type VolumeView = "hourly" | "cumulative" | "table";
const VIEWS: readonly ViewOption<VolumeView>[] = [
  { value: "hourly", label: "Hourly" },
  { value: "cumulative", label: "Cumulative" },
  { value: "table", label: "Table" },
];
const VIEW_VALUES = VIEWS.map((view) => view.value);
const CHART_HEIGHT = 200;

function hourTick(hour: string): string {
  const date = new Date(hour);
  if (Number.isNaN(date.getTime())) return hour;
  return date.toLocaleString("en-KE", { weekday: "short", hour: "numeric" });
}

const axisTick = { fontSize: 11, fill: "var(--muted-foreground)" };
const xAxis = (
  <XAxis
    dataKey="hour"
    tickFormatter={hourTick}
    tick={axisTick}
    minTickGap={24}
    label={{ value: "Hour", position: "insideBottom", offset: -12, ...axisTick }}
  />
);
const margin = { top: 8, right: 8, bottom: 16, left: 0 };
const tooltip = (
  <Tooltip
    labelFormatter={(hour) => hourTick(String(hour))}
    contentStyle={{ background: "var(--popover)", borderColor: "var(--border)" }}
  />
);

/** Submissions arriving per hour over the last two days, as bars, a running total or a table. */
export function VolumeCard({
  campaignId,
  hours,
}: {
  campaignId: string;
  hours: readonly VolumeHour[];
}) {
  const [view, setView] = useChartView(`${campaignId}.submissions.volume`, VIEW_VALUES, "hourly");
  return (
    <ChartCard
      titleId="submission-volume"
      title="Volume"
      description="Submissions arriving per hour over the last two days - the pulse of the field pipeline."
      views={VIEWS}
      view={view}
      onViewChange={setView}
      viewLabel="Submission volume view"
    >
      {view === "hourly" && (
        <BarChart
          data={hours as VolumeHour[]}
          style={{ width: "100%", height: CHART_HEIGHT }}
          responsive
          accessibilityLayer
          margin={margin}
        >
          <CartesianGrid vertical={false} stroke="var(--border)" />
          {xAxis}
          <YAxis allowDecimals={false} width={36} tick={axisTick} />
          {tooltip}
          <Bar dataKey="count" name="Submissions" fill="var(--primary)" radius={[2, 2, 0, 0]} />
        </BarChart>
      )}
      {view === "cumulative" && (
        <AreaChart
          data={cumulativeHours(hours)}
          style={{ width: "100%", height: CHART_HEIGHT }}
          responsive
          accessibilityLayer
          margin={margin}
        >
          <CartesianGrid vertical={false} stroke="var(--border)" />
          {xAxis}
          <YAxis allowDecimals={false} width={36} tick={axisTick} />
          {tooltip}
          <Area
            dataKey="count"
            name="Cumulative submissions"
            stroke="var(--primary)"
            fill="var(--primary)"
            fillOpacity={0.15}
          />
        </AreaChart>
      )}
      {view === "table" && (
        <ChartTable
          caption="Submissions per hour"
          columns={[
            { header: "Hour", cell: (row: VolumeHour) => hourTick(row.hour) },
            {
              header: "Submissions",
              cell: (row: VolumeHour) => formatCount(row.count),
              align: "right",
            },
          ]}
          rows={hours}
          rowKey={(row) => row.hour}
        />
      )}
    </ChartCard>
  );
}
