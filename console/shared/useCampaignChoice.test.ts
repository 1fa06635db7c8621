import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { useCampaignChoice } from "./useCampaignChoice";

describe("useCampaignChoice", () => {
  it("keeps a choice within its campaign and forgets it when the campaign changes", () => {
    const { result, rerender } = renderHook(({ id }) => useCampaignChoice<string>(id), {
      initialProps: { id: "cmp-a" },
    });
    expect(result.current[0]).toBeUndefined();
    act(() => result.current[1]("race-a2"));
    rerender({ id: "cmp-a" });
    expect(result.current[0]).toBe("race-a2");

    rerender({ id: "cmp-b" });
    expect(result.current[0]).toBeUndefined();
    // Coming back starts afresh too: the choice was the other visit's.
    rerender({ id: "cmp-a" });
    expect(result.current[0]).toBeUndefined();

    act(() => result.current[1]("race-a3"));
    expect(result.current[0]).toBe("race-a3");
  });
});
