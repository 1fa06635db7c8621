import { cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DataTable } from "./DataTable";
import type { DataTableColumn } from "./DataTable";

interface Station {
  code: string;
  name: string;
  ward: string;
  voters: number | null;
}

const stations: Station[] = [
  { code: "S1", name: "Kibera Primary", ward: "Laini Saba", voters: 700 },
  { code: "S2", name: "Anglican Church Hall", ward: "Makina", voters: 1200 },
  { code: "S3", name: "Olympic Primary", ward: "Laini Saba", voters: 950 },
  { code: "S4", name: "Mashimoni Grounds", ward: "Makina", voters: null },
];

const columns: DataTableColumn<Station>[] = [
  { id: "name", header: "Station", cell: (s) => s.name, sortValue: (s) => s.name },
  { id: "ward", header: "Ward", cell: (s) => s.ward, sortValue: (s) => s.ward },
  {
    id: "voters",
    header: "Voters",
    cell: (s) => s.voters ?? "-",
    sortValue: (s) => s.voters,
    align: "right",
  },
  { id: "action", header: "Action", cell: (s) => <button type="button">Open {s.code}</button> },
];

function many(count: number): Station[] {
  return Array.from({ length: count }, (_, i) => ({
    code: `S${i + 1}`,
    name: `Station ${String(i + 1).padStart(2, "0")}`,
    ward: "Makina",
    voters: (i + 1) * 10,
  }));
}

/** Station names in the order the table draws them. */
function drawnNames(): string[] {
  const body = screen.getAllByRole("rowgroup")[1];
  return within(body)
    .getAllByRole("row")
    .map((row) => within(row).getAllByRole("cell")[0].textContent ?? "");
}

const header = (name: string) => screen.getByRole("button", { name: new RegExp(`^${name}`) });

afterEach(cleanup);

describe("sorting", () => {
  it.each([
    {
      column: "Station",
      why: "text sorts ascending first",
      clicks: [
        ["Anglican Church Hall", "Kibera Primary", "Mashimoni Grounds", "Olympic Primary"],
        ["Olympic Primary", "Mashimoni Grounds", "Kibera Primary", "Anglican Church Hall"],
        ["Kibera Primary", "Anglican Church Hall", "Olympic Primary", "Mashimoni Grounds"],
      ],
    },
    {
      column: "Voters",
      why: "numbers sort descending first, missing values last",
      clicks: [
        ["Anglican Church Hall", "Olympic Primary", "Kibera Primary", "Mashimoni Grounds"],
        ["Kibera Primary", "Olympic Primary", "Anglican Church Hall", "Mashimoni Grounds"],
        ["Kibera Primary", "Anglican Church Hall", "Olympic Primary", "Mashimoni Grounds"],
      ],
    },
  ])(
    "$column: $why, then reverses, then returns to the given order",
    async ({ column, clicks }) => {
      const user = userEvent.setup();
      render(<DataTable columns={columns} rows={stations} rowKey={(s) => s.code} noun="station" />);
      for (const expected of clicks) {
        await user.click(header(column));
        expect(drawnNames()).toEqual(expected);
      }
    },
  );

  it("marks the sorted column for assistive technology", async () => {
    const user = userEvent.setup();
    render(<DataTable columns={columns} rows={stations} rowKey={(s) => s.code} />);
    const th = screen.getByRole("columnheader", { name: /Voters/ });
    expect(th).not.toHaveAttribute("aria-sort");
    await user.click(header("Voters"));
    expect(th).toHaveAttribute("aria-sort", "descending");
    await user.click(header("Voters"));
    expect(th).toHaveAttribute("aria-sort", "ascending");
  });

  it("Shift-click adds a further sort key", async () => {
    const user = userEvent.setup();
    render(<DataTable columns={columns} rows={stations} rowKey={(s) => s.code} />);
    await user.click(header("Ward"));
    await user.keyboard("{Shift>}");
    await user.click(header("Voters"));
    await user.keyboard("{/Shift}");
    expect(drawnNames()).toEqual([
      "Olympic Primary",
      "Kibera Primary",
      "Anglican Church Hall",
      "Mashimoni Grounds",
    ]);
    // A plain click replaces every key with that column alone.
    await user.click(header("Station"));
    expect(drawnNames()[0]).toBe("Anglican Church Hall");
    expect(screen.getByRole("columnheader", { name: /Ward/ })).not.toHaveAttribute("aria-sort");
  });

  it("sorts across every page, not only the one drawn", async () => {
    const user = userEvent.setup();
    render(<DataTable columns={columns} rows={many(12)} rowKey={(s) => s.code} pageSize={5} />);
    await user.click(header("Voters"));
    expect(drawnNames()).toEqual([
      "Station 12",
      "Station 11",
      "Station 10",
      "Station 09",
      "Station 08",
    ]);
  });
});

describe("footer", () => {
  it.each([
    { rows: 0, noun: "station", count: "0 stations", page: "Page 0 of 0" },
    { rows: 1, noun: "station", count: "1 station", page: "Page 1 of 1" },
    { rows: 10, noun: undefined, count: "10 rows", page: "Page 1 of 1" },
    { rows: 11, noun: undefined, count: "11 rows", page: "Page 1 of 2" },
    { rows: 25, noun: "agent", count: "25 agents", page: "Page 1 of 3" },
    { rows: 3, noun: "county", plural: "counties", count: "3 counties", page: "Page 1 of 1" },
    { rows: 1, noun: "county", plural: "counties", count: "1 county", page: "Page 1 of 1" },
  ])("$rows rows read '$count' and '$page'", ({ rows, noun, plural, count, page }) => {
    render(
      <DataTable
        columns={columns}
        rows={many(rows)}
        rowKey={(s) => s.code}
        noun={noun}
        pluralNoun={plural}
      />,
    );
    expect(screen.getByText(count)).toBeInTheDocument();
    expect(screen.getByText(page)).toBeInTheDocument();
  });

  it("pages through with Previous and Next, each disabled at its end", async () => {
    const user = userEvent.setup();
    render(<DataTable columns={columns} rows={many(12)} rowKey={(s) => s.code} pageSize={5} />);
    const previous = screen.getByRole("button", { name: "Previous" });
    const next = screen.getByRole("button", { name: "Next" });
    expect(previous).toBeDisabled();
    expect(next).toBeEnabled();
    await user.click(next);
    expect(screen.getByText("Page 2 of 3")).toBeInTheDocument();
    expect(drawnNames()[0]).toBe("Station 06");
    expect(previous).toBeEnabled();
    await user.click(next);
    expect(screen.getByText("Page 3 of 3")).toBeInTheDocument();
    expect(drawnNames()).toEqual(["Station 11", "Station 12"]);
    expect(next).toBeDisabled();
    await user.click(previous);
    expect(screen.getByText("Page 2 of 3")).toBeInTheDocument();
  });

  it("keeps the page when the rows are passed again and pulls back when they shrink", async () => {
    const user = userEvent.setup();
    const rows = many(12);
    const table = (list: Station[]) => (
      <DataTable columns={columns} rows={list} rowKey={(s) => s.code} pageSize={5} />
    );
    const { rerender } = render(table(rows));
    await user.click(screen.getByRole("button", { name: "Next" }));
    await user.click(screen.getByRole("button", { name: "Next" }));
    rerender(table([...rows]));
    expect(screen.getByText("Page 3 of 3")).toBeInTheDocument();
    rerender(table(rows.slice(0, 7)));
    expect(await screen.findByText("Page 2 of 2")).toBeInTheDocument();
    expect(drawnNames()).toEqual(["Station 06", "Station 07"]);
  });

  it("shows the empty text with both page buttons disabled", () => {
    const { rerender } = render(<DataTable columns={columns} rows={[]} rowKey={(s) => s.code} />);
    expect(screen.getByText("No results.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Previous" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Next" })).toBeDisabled();
    rerender(
      <DataTable
        columns={columns}
        rows={[]}
        rowKey={(s) => s.code}
        emptyText="No stations found"
      />,
    );
    expect(screen.getByText("No stations found")).toBeInTheDocument();
  });
});

describe("row activation", () => {
  it("activates a row by click, Enter or Space, but not through a control inside it", async () => {
    const user = userEvent.setup();
    const onRowActivate = vi.fn();
    render(
      <DataTable
        columns={columns}
        rows={stations}
        rowKey={(s) => s.code}
        onRowActivate={onRowActivate}
      />,
    );

    await user.click(screen.getByText("Olympic Primary"));
    expect(onRowActivate).toHaveBeenLastCalledWith(stations[2]);

    const kiberaRow = screen.getByText("Kibera Primary").closest("tr")!;
    kiberaRow.focus();
    await user.keyboard("{Enter}");
    expect(onRowActivate).toHaveBeenLastCalledWith(stations[0]);
    await user.keyboard(" ");
    expect(onRowActivate).toHaveBeenCalledTimes(3);

    onRowActivate.mockClear();
    await user.click(screen.getByRole("button", { name: "Open S2" }));
    screen.getByRole("button", { name: "Open S2" }).focus();
    await user.keyboard("{Enter}");
    expect(onRowActivate).not.toHaveBeenCalled();
  });

  it("leaves rows out of the tab order without an activation", () => {
    render(<DataTable columns={columns} rows={stations} rowKey={(s) => s.code} />);
    expect(screen.getByText("Kibera Primary").closest("tr")).not.toHaveAttribute("tabindex");
  });
});
