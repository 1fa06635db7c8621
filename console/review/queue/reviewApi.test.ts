import { describe, expect, it } from "vitest";
import { bulkNotice, recomputeMessage, type BulkAction, type BulkAnswer } from "./reviewApi";

describe("bulk notice", () => {
  it.each<[BulkAction, BulkAnswer, string]>([
    ["confirm", { updated: 3, skipped: 2 }, "3 confirmed · 2 skipped"],
    ["confirm", { updated: 5, skipped: 0 }, "5 confirmed"],
    ["reject", { updated: 1, skipped: 0, errors: ["x"] }, "1 declined · 1 error"],
    ["reject", { updated: 0, skipped: 4, errors: ["x", "y"] }, "0 declined · 4 skipped · 2 errors"],
    ["confirm", { updated: 2, skipped: 0, errors: [] }, "2 confirmed"],
  ])("%s %j reads %s", (action, answer, text) => {
    expect(bulkNotice(action, answer)).toBe(text);
  });

  it("says station or stations in the recompute message", () => {
    expect(recomputeMessage(1)).toBe(
      "Recomputing 1 station from confirmed results - the dashboard count updates in ~5s.",
    );
    expect(recomputeMessage(12)).toMatch(/^Recomputing 12 stations from/);
  });
});
