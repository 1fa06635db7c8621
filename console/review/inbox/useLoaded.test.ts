import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { failureText, useLoaded } from "./useLoaded";

/** A read whose answers the test sets: a list, or a failure. */
function reader() {
  const answers: (string[] | Error)[] = [];
  let calls = 0;
  const read = async () => {
    const answer = answers[Math.min(calls++, answers.length - 1)];
    if (answer instanceof Error) throw answer;
    return answer;
  };
  return { answers, read, calls: () => calls };
}

const NOTHING: string[] = [];

describe("useLoaded", () => {
  it("reads on mount, then again on load; a failure leaves the error and clears it on success", async () => {
    const source = reader();
    source.answers.push(new Error("Store is busy"), ["a", "b"]);
    const { result } = renderHook(() =>
      useLoaded({
        read: source.read,
        initial: NOTHING,
        describe: (failure) => failureText(failure, "Failed"),
      }),
    );
    expect(result.current.loading).toBe(true);
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current).toMatchObject({ data: [], error: "Store is busy" });

    await act(() => result.current.load());
    expect(result.current).toMatchObject({ data: ["a", "b"], error: null, loading: false });
    expect(source.calls()).toBe(2);
  });

  it.each([
    { clearOnFailure: false, after: ["a"] },
    { clearOnFailure: true, after: [] },
  ])(
    "a failure after a read keeps what was read unless told to clear it ($clearOnFailure)",
    async ({ clearOnFailure, after }) => {
      const source = reader();
      source.answers.push(["a"], new Error(""));
      const { result } = renderHook(() =>
        useLoaded({
          read: source.read,
          initial: NOTHING,
          clearOnFailure,
          describe: (failure) => failureText(failure, "Failed to load"),
        }),
      );
      await waitFor(() => expect(result.current.data).toEqual(["a"]));
      await act(() => result.current.load());
      expect(result.current).toMatchObject({ data: after, error: "Failed to load" });
    },
  );

  it("reads again when the read changes, and not when only the failure text does", async () => {
    const first = reader();
    const second = reader();
    first.answers.push(["first"]);
    second.answers.push(["second"]);
    const { result, rerender } = renderHook(
      ({ read }) => useLoaded({ read, initial: NOTHING, describe: (failure) => String(failure) }),
      { initialProps: { read: first.read } },
    );
    await waitFor(() => expect(result.current.data).toEqual(["first"]));
    rerender({ read: first.read });
    rerender({ read: second.read });
    await waitFor(() => expect(result.current.data).toEqual(["second"]));
    expect([first.calls(), second.calls()]).toEqual([1, 1]);
  });

  it("shows only the newest read when an older answer arrives after it", async () => {
    let answerFirst: (value: string[]) => void = () => {};
    const first = () => new Promise<string[]>((resolve) => (answerFirst = resolve));
    const second = async () => ["second"];
    const { result, rerender } = renderHook(
      ({ read }) => useLoaded({ read, initial: NOTHING, describe: (failure) => String(failure) }),
      { initialProps: { read: first } },
    );
    rerender({ read: second });
    await waitFor(() => expect(result.current.data).toEqual(["second"]));
    await act(async () => answerFirst(["first, answered late"]));
    expect(result.current).toMatchObject({ data: ["second"], loading: false, error: null });
  });
});
