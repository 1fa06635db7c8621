import {
  flexRender,
  getCoreRowModel,
  getPaginationRowModel,
  getSortedRowModel,
  useReactTable,
} from "@tanstack/react-table";
import type { ColumnDef, Row, SortingState } from "@tanstack/react-table";
import { ArrowDown, ArrowUp, ArrowUpDown } from "lucide-react";
import { useLayoutEffect, useMemo, useState } from "react";
import type { KeyboardEvent, MouseEvent, ReactNode } from "react";
import { Button } from "./Button";
import { cx } from "./classNames";

export type SortValue = string | number | null | undefined;

export interface DataTableColumn<R> {
  id: string;
  header: ReactNode;
  cell: (row: R) => ReactNode;
  /** Present on sortable columns. Text sorts ascending first, anything else descending. */
  sortValue?: (row: R) => SortValue;
  align?: "left" | "right" | "center";
  /** Extra classes for the column's header and cells, e.g. to hide it on narrow windows. */
  className?: string;
}

export interface DataTableProps<R> {
  columns: readonly DataTableColumn<R>[];
  rows: readonly R[];
  rowKey: (row: R) => string;
  pageSize?: number;
  /** What one row is called in the footer ("12 stations"). */
  noun?: string;
  /** The plural where adding "s" to the noun is wrong ("counties"). */
  pluralNoun?: string;
  emptyText?: ReactNode;
  onRowActivate?: (row: R) => void;
  caption?: string;
}

const alignClass = { left: "text-left", right: "text-right", center: "text-center" } as const;

interface ColumnMeta {
  align: keyof typeof alignClass;
  className?: string;
}

function countLabel(count: number, noun: string, pluralNoun = `${noun}s`): string {
  return `${count} ${count === 1 ? noun : pluralNoun}`;
}

function pageLabel(pageIndex: number, pageCount: number): string {
  return pageCount === 0 ? "Page 0 of 0" : `Page ${pageIndex + 1} of ${pageCount}`;
}

// Clicks and keys on a control inside a row belong to that control.
function fromInnerControl(event: { target: EventTarget; currentTarget: EventTarget }): boolean {
  const target = event.target as Element | null;
  const control = target?.closest?.("a, button, input, select, textarea, [role='button']");
  return Boolean(control && control !== event.currentTarget);
}

function SortIcon({ direction }: { direction: false | "asc" | "desc" }) {
  if (direction === "asc") return <ArrowUp className="size-3" aria-hidden />;
  if (direction === "desc") return <ArrowDown className="size-3" aria-hidden />;
  return <ArrowUpDown className="size-3 opacity-40" aria-hidden />;
}

/**
 * A sortable, paged table. A header click sorts by its column, then reverses,
 * then removes the sort; Shift-click adds the column as a further sort key.
 */
export function DataTable<R>({
  columns,
  rows,
  rowKey,
  pageSize = 10,
  noun = "row",
  pluralNoun,
  emptyText = "No results.",
  onRowActivate,
  caption,
}: DataTableProps<R>) {
  const [sorting, setSorting] = useState<SortingState>([]);

  const columnDefs = useMemo<ColumnDef<R, SortValue>[]>(
    () =>
      columns.map((column) => ({
        id: column.id,
        // Missing values count as undefined so that they sort last.
        accessorFn: column.sortValue ? (row: R) => column.sortValue?.(row) ?? undefined : undefined,
        enableSorting: Boolean(column.sortValue),
        sortUndefined: "last",
        header: () => column.header,
        cell: ({ row }) => column.cell(row.original),
        meta: { align: column.align ?? "left", className: column.className },
      })),
    [columns],
  );

  const table = useReactTable({
    // TanStack never changes the rows it is given.
    data: rows as R[],
    columns: columnDefs,
    state: { sorting },
    onSortingChange: setSorting,
    getRowId: (row) => rowKey(row),
    getCoreRowModel: getCoreRowModel(),
    getSortedRowModel: getSortedRowModel(),
    getPaginationRowModel: getPaginationRowModel(),
    // Screens often pass a fresh array on every render; the page is kept and
    // only pulled back when the rows no longer reach it.
    autoResetPageIndex: false,
    initialState: { pagination: { pageIndex: 0, pageSize } },
  });

  const pageCount = table.getPageCount();
  const { pageIndex } = table.getState().pagination;
  useLayoutEffect(() => {
    if (pageIndex > 0 && pageIndex >= pageCount) table.setPageIndex(Math.max(0, pageCount - 1));
  }, [pageIndex, pageCount, table]);

  const pageRows = table.getRowModel().rows;
  const activate = (row: Row<R>) => onRowActivate?.(row.original);
  const onRowClick = (event: MouseEvent<HTMLTableRowElement>, row: Row<R>) => {
    if (!fromInnerControl(event)) activate(row);
  };
  const onRowKey = (event: KeyboardEvent<HTMLTableRowElement>, row: Row<R>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      activate(row);
    }
  };

  return (
    <div className="flex flex-col gap-2">
      <div className="overflow-x-auto rounded-lg border border-border">
        <table className="w-full text-sm">
          {caption && <caption className="sr-only">{caption}</caption>}
          <thead className="bg-muted/50">
            {table.getHeaderGroups().map((group) => (
              <tr key={group.id} className="border-b border-border">
                {group.headers.map((header) => {
                  const { align, className } = header.column.columnDef.meta as ColumnMeta;
                  const sorted = header.column.getIsSorted();
                  const content = flexRender(header.column.columnDef.header, header.getContext());
                  return (
                    <th
                      key={header.id}
                      scope="col"
                      aria-sort={
                        sorted === "asc"
                          ? "ascending"
                          : sorted === "desc"
                            ? "descending"
                            : undefined
                      }
                      className={cx(
                        "px-3 py-2 text-xs font-medium text-muted-foreground",
                        alignClass[align],
                        className,
                      )}
                    >
                      {header.column.getCanSort() ? (
                        <button
                          type="button"
                          onClick={header.column.getToggleSortingHandler()}
                          className={cx(
                            "inline-flex cursor-pointer items-center gap-1 hover:text-foreground",
                            align === "right" && "flex-row-reverse",
                          )}
                        >
                          {content}
                          <SortIcon direction={sorted} />
                        </button>
                      ) : (
                        content
                      )}
                    </th>
                  );
                })}
              </tr>
            ))}
          </thead>
          <tbody>
            {pageRows.length === 0 ? (
              <tr>
                <td
                  colSpan={columns.length}
                  className="px-3 py-8 text-center text-muted-foreground"
                >
                  {emptyText}
                </td>
              </tr>
            ) : (
              pageRows.map((row) => (
                <tr
                  key={row.id}
                  tabIndex={onRowActivate ? 0 : undefined}
                  onClick={onRowActivate ? (event) => onRowClick(event, row) : undefined}
                  onKeyDown={onRowActivate ? (event) => onRowKey(event, row) : undefined}
                  className={cx(
                    "border-b border-border last:border-0",
                    onRowActivate &&
                      "cursor-pointer hover:bg-muted/60 focus-visible:bg-muted/60 focus-visible:outline-2 focus-visible:-outline-offset-2 focus-visible:outline-ring",
                  )}
                >
                  {row.getVisibleCells().map((cell) => {
                    const { align, className } = cell.column.columnDef.meta as ColumnMeta;
                    return (
                      <td key={cell.id} className={cx("px-3 py-2", alignClass[align], className)}>
                        {flexRender(cell.column.columnDef.cell, cell.getContext())}
                      </td>
                    );
                  })}
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>
      <div className="flex items-center justify-between gap-3 text-xs text-muted-foreground">
        <span>{countLabel(rows.length, noun, pluralNoun)}</span>
        <div className="flex items-center gap-2">
          <span>{pageLabel(pageIndex, pageCount)}</span>
          <Button
            variant="outline"
            size="sm"
            onClick={() => table.previousPage()}
            disabled={!table.getCanPreviousPage()}
          >
            Previous
          </Button>
          <Button
            variant="outline"
            size="sm"
            onClick={() => table.nextPage()}
            disabled={!table.getCanNextPage()}
          >
            Next
          </Button>
        </div>
      </div>
    </div>
  );
}
