import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PageHeader } from "./PageHeader";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(Date.UTC(2027, 7, 10, 8, 0, 0));
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("page header", () => {
  it("announces the age of the data politely and keeps it current", () => {
    render(<PageHeader title="Stations" updatedAt={Date.now() - 90_000} />);
    const age = screen.getByText("Updated 1m ago");
    expect(age).toHaveAttribute("aria-live", "polite");
    act(() => vi.advanceTimersByTime(60_000));
    expect(screen.getByText("Updated 2m ago")).toBeInTheDocument();
  });

  it("shows no age without a time and no Refresh without a handler", () => {
    render(
      <PageHeader
        title="Stations"
        titleSuffix={<span>beta</span>}
        description="All polling stations"
      />,
    );
    expect(screen.getByRole("heading", { name: "Stations" })).toBeInTheDocument();
    expect(screen.getByText("beta")).toBeInTheDocument();
    expect(screen.getByText("All polling stations")).toBeInTheDocument();
    expect(screen.queryByText(/^Updated/)).not.toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Refresh" })).not.toBeInTheDocument();
  });

  it("runs Refresh and disables it while refreshing", () => {
    const onRefresh = vi.fn();
    const { rerender } = render(
      <PageHeader
        title="Review"
        actions={<button type="button">Export</button>}
        onRefresh={onRefresh}
      />,
    );
    expect(screen.getByRole("button", { name: "Export" })).toBeInTheDocument();
    act(() => screen.getByRole("button", { name: "Refresh" }).click());
    expect(onRefresh).toHaveBeenCalledTimes(1);
    rerender(<PageHeader title="Review" onRefresh={onRefresh} refreshing />);
    expect(screen.getByRole("button", { name: "Refresh" })).toBeDisabled();
  });
});
