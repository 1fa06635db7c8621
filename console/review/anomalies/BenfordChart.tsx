import { Bar, BarChart, CartesianGrid, Legend, Tooltip, XAxis, YAxis } from "recharts";
import { ChartCard, ChartTable, useChartView, type ViewOption } from "../../shared";
import { benfordFooter, digitRows, type DigitRow, type DigitStatistics } from "./records";

type BenfordView = "bars" | "table";
const VIEWS: readonly ViewOption<BenfordView>[] = [
  { value: "bars", label: "Bars" },
  { value: "table", label: "Table" },
];
const VIEW_VALUES = VIEWS.map((view) => view.value);
const axisTick = { fontSize: 11, fill: "var(--muted-foreground)" };

/** Observed against expected first-digit shares, as bars or a table, with the test figures. */
export function BenfordChart({ stats }: { stats: DigitStatistics }) {
  const [view, setView] = useChartView("review.benford", VIEW_VALUES, "bars");
  const rows = digitRows(stats);
  return (
    <ChartCard
      titleId="benford-distribution"
      title="First-digit distribution"
      description={`${stats.sample_size.toLocaleString("en-KE")} vote counts sampled`}
      views={VIEWS}
      view={view}
      onViewChange={setView}
      viewLabel="Benford distribution view"
    >
      <div
        role="figure"
        aria-label="Observed versus expected first-digit distribution under Benford's Law"
      >
        {view === "bars" ? (
          <BarChart
            data={rows}
            style={{ width: "100%", height: 200 }}
            responsive
            accessibilityLayer
            margin={{ top: 8, right: 8, bottom: 0, left: 0 }}
          >
            <CartesianGrid vertical={false} stroke="var(--border)" />
            <XAxis dataKey="digit" tick={axisTick} />
            <YAxis width={36} tick={axisTick} unit="%" />
            <Tooltip
              labelFormatter={(digit) => `Leading digit ${String(digit)}`}
              formatter={(value) => `${String(value)}%`}
              contentStyle={{ background: "var(--popover)", borderColor: "var(--border)" }}
            />
            <Legend wrapperStyle={{ fontSize: 12 }} />
            <Bar dataKey="observed" name="Observed" fill="var(--primary)" />
            <Bar
              dataKey="expected"
              name="Expected (Benford)"
              fill="transparent"
              stroke="var(--muted-foreground)"
              strokeWidth={1.5}
            />
          </BarChart>
        ) : (
          <ChartTable
            caption="Observed versus expected first-digit share per digit"
            columns={[
              { header: "Digit", cell: (row: DigitRow) => String(row.digit) },
              { header: "Observed", cell: (row: DigitRow) => `${row.observed}%`, align: "right" },
              { header: "Expected", cell: (row: DigitRow) => `${row.expected}%`, align: "right" },
            ]}
            rows={rows}
            rowKey={(row) => String(row.digit)}
          />
        )}
      </div>
      <p className="font-mono text-xs text-muted-foreground" data-testid="benford-footer">
        {benfordFooter(stats)}
      </p>
    </ChartCard>
  );
}
