import { describe, expect, it } from "vitest";
import {
  benfordFooter,
  digitRows,
  digitStatistics,
  formatP,
  loadErrorHeading,
  loadErrorText,
  statusOf,
  worstDeviation,
} from "./records";

// Benford's expected shares of the leading digits 1 to 9.
const EXPECTED = [1, 2, 3, 4, 5, 6, 7, 8, 9].map((d) => Math.log10(1 + 1 / d));

describe("first-digit figures", () => {
  const observed = [0.35, ...EXPECTED.slice(1)];
  observed[8] -= 0.049; // keep the shares summing to one
  const stats = {
    observed,
    expected: EXPECTED,
    chi_square: 15.5071,
    p_value: 0.0421,
    sample_size: 12345,
  };

  it("takes the worst digit from the largest gap", () => {
    expect(worstDeviation({ ...stats, expected: [0.301, ...EXPECTED.slice(1)] })).toBe(4.9);
    expect(digitRows(stats)[0]).toEqual({ digit: 1, observed: 35, expected: 30.1 });
  });

  it("writes the footer with two-decimal chi-square, the p value, grouped n and the worst digit", () => {
    expect(benfordFooter(stats)).toBe(
      "chi-square 15.51 · p 0.042 · n 12,345 · worst digit deviation 4.9%",
    );
    expect(benfordFooter({ ...stats, p_value: 0.0004 })).toContain("p < 0.001 ·");
  });

  it.each([
    [0.0004, "< 0.001"],
    [0.001, "0.001"],
    [0.0421, "0.042"],
    [0.5, "0.500"],
  ])("p %s reads %s", (p, text) => {
    expect(formatP(p)).toBe(text);
  });

  it("charts only nine finite shares each and a sample above 0", () => {
    expect(digitStatistics(stats)).not.toBeNull();
    for (const broken of [
      { ...stats, observed: observed.slice(0, 8) },
      { ...stats, expected: [...EXPECTED.slice(0, 8), "x"] },
      { ...stats, sample_size: 0 },
      { ...stats, chi_square: Number.NaN },
      { stations_analysed: 731 },
      null,
    ]) {
      expect(digitStatistics(broken)).toBeNull();
    }
  });
});

describe("load errors", () => {
  it.each([
    [
      403,
      true,
      "Anomaly feed unavailable",
      "Demo mode does not expose live anomaly data. The dashboard banner shows seeded examples.",
    ],
    [
      403,
      false,
      "Anomaly feed unavailable",
      "Your session expired or this campaign is restricted. Sign in again to load alerts.",
    ],
    [
      502,
      false,
      "Anomaly service unreachable",
      "Anomaly service is unreachable. Try again in a moment.",
    ],
    [404, false, "Could not load anomaly data", "Failed to load alerts (404)"],
  ])("status %s (demo %s)", (status, demo, heading, text) => {
    const message = `Failed to load alerts (${status})`;
    expect(statusOf(message)).toBe(status);
    expect(loadErrorHeading(statusOf(message))).toBe(heading);
    expect(loadErrorText(statusOf(message), message, demo)).toBe(text);
  });
});
