import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { useRaceChoice, type RaceChoice } from "./RaceSelect";

const RACES: Record<string, RaceChoice[]> = {
  "cmp-a": [
    { id: "race-a1", label: "Governor" },
    { id: "race-a2", label: "Senator" },
  ],
  "cmp-b": [
    { id: "race-b1", label: "MP" },
    { id: "race-b2", label: "MCA" },
  ],
};
const load = async (campaignId: string) => RACES[campaignId] ?? [];

describe("useRaceChoice", () => {
  it("starts every campaign at its first race, whatever was picked in another", async () => {
    const { result, rerender } = renderHook(({ id }) => useRaceChoice(id, load), {
      initialProps: { id: "cmp-a" },
    });
    await waitFor(() => expect(result.current.race).toBe("race-a1"));
    act(() => result.current.setRace("race-a2"));
    expect(result.current.race).toBe("race-a2");

    rerender({ id: "cmp-b" });
    // Never the other campaign's race, not even before the new list arrives.
    expect(result.current.race).toBeUndefined();
    await waitFor(() => expect(result.current.race).toBe("race-b1"));
  });
});
