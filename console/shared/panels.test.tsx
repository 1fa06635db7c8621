import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { EmptyPanel, ErrorPanel } from "./panels";

afterEach(cleanup);

describe("error panel", () => {
  it.each([
    { message: undefined, shown: "Something went wrong loading this view." },
    { message: "Failed to fetch stations", shown: "Failed to fetch stations" },
  ])("shows '$shown' as an alert", ({ message, shown }) => {
    render(<ErrorPanel message={message} />);
    const alert = screen.getByRole("alert");
    expect(alert).toHaveTextContent("Could not load data");
    expect(alert).toHaveTextContent(shown);
    expect(screen.queryByRole("button", { name: "Try again" })).not.toBeInTheDocument();
  });

  it("offers 'Try again' when the screen can retry", async () => {
    const onRetry = vi.fn();
    render(<ErrorPanel onRetry={onRetry} />);
    await userEvent.setup().click(screen.getByRole("button", { name: "Try again" }));
    expect(onRetry).toHaveBeenCalledTimes(1);
  });
});

describe("empty panel", () => {
  it("shows its message and optional action", () => {
    render(
      <EmptyPanel action={<button type="button">Clear search</button>}>
        No stations match this search
      </EmptyPanel>,
    );
    expect(screen.getByText("No stations match this search")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Clear search" })).toBeInTheDocument();
  });
});
