import { Bar, BarChart, CartesianGrid, Tooltip, XAxis, YAxis } from "recharts";
import { ChartTable, ChartCard, useChartView, type ViewOption } from "../../shared";
import { byType, bySeverity, overTime, type CountRow, type TimeBuckets } from "./breakdown";
import type { Incident } from "./records";

type BreakdownView = "severity" | "type" | "time" | "table";
const VIEWS: readonly ViewOption<BreakdownView>[] = [
  { value: "severity", label: "By severity" },
  { value: "type", label: "By type" },
  { value: "time", label: "Over time" },
  { value: "table", label: "Table" },
];
const VIEW_VALUES = VIEWS.map((view) => view.value);
const CHART_HEIGHT = 180;

function BarList({ caption, rows }: { caption: string; rows: readonly CountRow[] }) {
  if (rows.length === 0) {
    return <p className="py-6 text-center text-sm text-muted-foreground">No data yet.</p>;
  }
  const largest = Math.max(...rows.map((row) => row.count));
  return (
    <table className="w-full text-sm">
      <caption className="sr-only">{caption}</caption>
      <tbody>
        {rows.map((row) => (
          <tr key={row.label}>
            <th scope="row" className="w-40 max-w-40 truncate py-1 pr-3 text-left font-normal">
              <bdi>{row.label}</bdi>
            </th>
            <td className="py-1">
              <div className="h-2.5 rounded-sm bg-muted">
                <div
                  className="h-full rounded-sm bg-primary"
                  style={{ width: `${(row.count / largest) * 100}%` }}
                />
              </div>
            </td>
            <td className="w-12 py-1 pl-3 text-right font-mono tabular-nums">{row.count}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function tickText(start: string, unit: TimeBuckets["unit"]): string {
  const date = new Date(start);
  return unit === "day"
    ? date.toLocaleDateString("en-KE", { day: "numeric", month: "short" })
    : date.toLocaleString("en-KE", { weekday: "short", hour: "numeric" });
}

function TimeChart({ time }: { time: TimeBuckets }) {
  if (time.buckets.length === 0) {
    return <p className="py-6 text-center text-sm text-muted-foreground">No data yet.</p>;
  }
  return (
    <figure>
      <figcaption className="sr-only">Incidents over time</figcaption>
      <BarChart
        data={time.buckets}
        style={{ width: "100%", height: CHART_HEIGHT }}
        responsive
        accessibilityLayer
        margin={{ top: 8, right: 8, bottom: 16, left: 0 }}
      >
        <CartesianGrid vertical={false} stroke="var(--border)" />
        <XAxis
          dataKey="start"
          tickFormatter={(start: string) => tickText(start, time.unit)}
          tick={{ fontSize: 11, fill: "var(--muted-foreground)" }}
          label={{
            value: time.unit === "day" ? "Day" : "Hour",
            position: "insideBottom",
            offset: -12,
            fontSize: 11,
            fill: "var(--muted-foreground)",
          }}
        />
        <YAxis
          allowDecimals={false}
          width={32}
          tick={{ fontSize: 11, fill: "var(--muted-foreground)" }}
        />
        <Tooltip
          labelFormatter={(start) => tickText(String(start), time.unit)}
          contentStyle={{ background: "var(--popover)", borderColor: "var(--border)" }}
        />
        <Bar dataKey="count" name="Incidents" fill="var(--primary)" radius={[2, 2, 0, 0]} />
      </BarChart>
    </figure>
  );
}

/** Counts of the tab's loaded incidents by severity, by type, over time, or as a table. */
export function BreakdownCard({
  campaignId,
  incidents,
}: {
  campaignId: string;
  incidents: readonly Incident[];
}) {
  const [view, setView] = useChartView(
    `${campaignId}.incidents.breakdown`,
    VIEW_VALUES,
    "severity",
  );
  const severities = bySeverity(incidents);
  const types = byType(incidents);
  return (
    <ChartCard
      titleId="incident-breakdown"
      title="Breakdown"
      description={`The ${incidents.length} incidents in the current status filter.`}
      views={VIEWS}
      view={view}
      onViewChange={setView}
      viewLabel="Incident breakdown view"
    >
      {view === "severity" && <BarList caption="Incidents per severity" rows={severities} />}
      {view === "type" && <BarList caption="Incidents per type" rows={types} />}
      {view === "time" && <TimeChart time={overTime(incidents)} />}
      {view === "table" && (
        <ChartTable
          caption="Incidents per severity and type"
          columns={[
            { header: "Group", cell: (row: CountRow) => <bdi>{row.label}</bdi> },
            { header: "Incidents", cell: (row: CountRow) => row.count, align: "right" },
          ]}
          rows={[
            ...severities.map((row) => ({ ...row, label: `Severity: ${row.label}` })),
            ...types.map((row) => ({ ...row, label: `Type: ${row.label}` })),
          ]}
          rowKey={(row) => row.label}
        />
      )}
    </ChartCard>
  );
}
