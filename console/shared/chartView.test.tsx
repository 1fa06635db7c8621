import { act, cleanup, render, renderHook, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { BarChart3, Table2 } from "lucide-react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ChartTable } from "./ChartTable";
import { useChartView } from "./chartView";
import { ViewSwitcher } from "./ViewSwitcher";

const VIEWS = ["bars", "table"] as const;

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("chart-view preference", () => {
  it.each([
    { stored: null, expected: "bars" },
    { stored: "table", expected: "table" },
    { stored: "pie", expected: "bars" },
  ])("stored $stored restores $expected", ({ stored, expected }) => {
    if (stored) localStorage.setItem("tv.chartview.abc.dashboard.projections", stored);
    const { result } = renderHook(() => useChartView("abc.dashboard.projections", VIEWS, "bars"));
    expect(result.current[0]).toBe(expected);
  });

  it("saves a change under the panel's key", () => {
    const { result } = renderHook(() => useChartView("dashboard.snapshot", VIEWS, "bars"));
    act(() => result.current[1]("table"));
    expect(result.current[0]).toBe("table");
    expect(localStorage.getItem("tv.chartview.dashboard.snapshot")).toBe("table");
  });

  it("restores the other panel's own choice when the key changes", () => {
    localStorage.setItem("tv.chartview.one.dashboard.projections", "table");
    const { result, rerender } = renderHook(({ panel }) => useChartView(panel, VIEWS, "bars"), {
      initialProps: { panel: "one.dashboard.projections" },
    });
    expect(result.current[0]).toBe("table");
    rerender({ panel: "two.dashboard.projections" });
    expect(result.current[0]).toBe("bars");
  });

  it("keeps working when storage refuses", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("disabled");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("disabled");
    });
    const { result } = renderHook(() => useChartView("dashboard.snapshot", VIEWS, "bars"));
    expect(result.current[0]).toBe("bars");
    act(() => result.current[1]("table"));
    expect(result.current[0]).toBe("table");
  });
});

describe("view switcher", () => {
  function Panel() {
    const [view, setView] = useChartView("dashboard.snapshot", VIEWS, "bars");
    return (
      <>
        <ViewSwitcher
          views={[
            { value: "bars", label: "Bars", Icon: BarChart3 },
            { value: "table", label: "Table", Icon: Table2 },
          ]}
          value={view}
          onChange={setView}
        />
        <p>showing {view}</p>
      </>
    );
  }

  it("switches and marks the chosen view", async () => {
    const user = userEvent.setup();
    render(<Panel />);
    expect(screen.getByRole("button", { name: "Bars" })).toHaveAttribute("aria-pressed", "true");
    await user.click(screen.getByRole("button", { name: "Table" }));
    expect(screen.getByText("showing table")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Table" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByRole("button", { name: "Bars" })).toHaveAttribute("aria-pressed", "false");
  });

  it("is not drawn with fewer than two views", () => {
    function Single() {
      const [view, setView] = useState("bars");
      return (
        <ViewSwitcher views={[{ value: "bars", label: "Bars" }]} value={view} onChange={setView} />
      );
    }
    render(<Single />);
    expect(screen.queryByRole("group")).not.toBeInTheDocument();
    expect(screen.queryByRole("button")).not.toBeInTheDocument();
  });
});

describe("chart table", () => {
  const columns = [
    { header: "Candidate", cell: (row: { name: string; votes: number }) => row.name },
    {
      header: "Votes",
      cell: (row: { name: string; votes: number }) => String(row.votes),
      align: "right" as const,
    },
  ];

  it("draws a captioned table of the rows", () => {
    render(
      <ChartTable
        caption="Projected vote share"
        columns={columns}
        rows={[{ name: "KIP", votes: 1794200 }]}
        rowKey={(row) => row.name}
      />,
    );
    const table = screen.getByRole("table", { name: "Projected vote share" });
    expect(table).toHaveTextContent("KIP");
    expect(screen.getByRole("columnheader", { name: "Votes" })).toBeInTheDocument();
  });

  it("says 'No data yet.' without rows", () => {
    render(
      <ChartTable
        caption="Projected vote share"
        columns={columns}
        rows={[]}
        rowKey={(row) => row.name}
      />,
    );
    expect(screen.getByText("No data yet.")).toBeInTheDocument();
    expect(screen.queryByRole("table")).not.toBeInTheDocument();
  });
});
