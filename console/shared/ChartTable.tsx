import type { ReactNode } from "react";
import { cx } from "./classNames";

export interface ChartTableColumn<R> {
  header: string;
  cell: (row: R) => ReactNode;
  align?: "left" | "right";
}

/** The table view of a chart panel: a plain table with a caption for screen readers. */
export function ChartTable<R>({
  caption,
  columns,
  rows,
  rowKey,
}: {
  caption: string;
  columns: readonly ChartTableColumn<R>[];
  rows: readonly R[];
  rowKey: (row: R, index: number) => string;
}) {
  if (rows.length === 0) {
    return <p className="py-6 text-center text-sm text-muted-foreground">No data yet.</p>;
  }
  return (
    <table className="w-full text-sm">
      <caption className="sr-only">{caption}</caption>
      <thead>
        <tr className="border-b border-border text-xs text-muted-foreground">
          {columns.map((column) => (
            <th
              key={column.header}
              scope="col"
              className={cx(
                "px-2 py-1.5 font-medium",
                column.align === "right" ? "text-right" : "text-left",
              )}
            >
              {column.header}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((row, index) => (
          <tr key={rowKey(row, index)} className="border-b border-border last:border-0">
            {columns.map((column) => (
              <td
                key={column.header}
                className={cx(
                  "px-2 py-1.5",
                  column.align === "right" && "text-right font-mono tabular-nums",
                )}
              >
                {column.cell(row)}
              </td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
}
