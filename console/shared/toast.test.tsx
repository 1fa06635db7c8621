import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import {
  dismissToast,
  toastError,
  toastInfo,
  toastLoading,
  toastSuccess,
  toastWarning,
} from "./toast";
import { Toaster } from "./Toaster";

afterEach(() => {
  act(() => dismissToast());
  cleanup();
});

describe("toasts", () => {
  it.each([
    { kind: "success", show: toastSuccess },
    { kind: "info", show: toastInfo },
    { kind: "warning", show: toastWarning },
    { kind: "error", show: toastError },
    { kind: "loading", show: toastLoading },
  ])("a $kind toast shows its message and closes", async ({ kind, show }) => {
    render(<Toaster theme="dark" />);
    act(() => void show(`Export ${kind}`));
    const toast = (await screen.findByText(`Export ${kind}`)).closest("[data-sonner-toast]")!;
    expect(toast).toHaveAttribute("data-type", kind);
    // A plain click: the toast's swipe handling needs pointer capture, which jsdom lacks.
    fireEvent.click(screen.getByRole("button", { name: /^close/i }));
    await waitFor(() => expect(screen.queryByText(`Export ${kind}`)).not.toBeInTheDocument());
  });

  it("follows the theme it is given", async () => {
    const { rerender } = render(<Toaster theme="dark" />);
    act(() => void toastInfo("Saved"));
    await screen.findByText("Saved");
    const area = () => document.querySelector("[data-sonner-toaster]");
    expect(area()).toHaveAttribute("data-sonner-theme", "dark");
    rerender(<Toaster theme="light" />);
    expect(area()).toHaveAttribute("data-sonner-theme", "light");
  });
});
