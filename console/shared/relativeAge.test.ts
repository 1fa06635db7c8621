import { describe, expect, it } from "vitest";
import { offlineAge, shortAge } from "./relativeAge";

const NOW = Date.UTC(2027, 7, 10, 12, 0, 0);
const S = 1000;
const M = 60 * S;
const H = 60 * M;
const D = 24 * H;

describe("relative ages", () => {
  it.each([
    { ago: 0, short: "Just now", offline: "moments ago" },
    { ago: 59 * S + 999, short: "Just now", offline: "moments ago" },
    { ago: M, short: "1m ago", offline: "1 min ago" },
    { ago: 2 * M - 1, short: "1m ago", offline: "1 min ago" },
    { ago: 59 * M + 59 * S, short: "59m ago", offline: "59 min ago" },
    { ago: H, short: "1h ago", offline: "1h ago" },
    { ago: 23 * H + 59 * M, short: "23h ago", offline: "23h ago" },
    { ago: D, short: "1d ago", offline: "1d ago" },
    { ago: 45 * D + 5 * H, short: "45d ago", offline: "45d ago" },
    // A clock a little ahead of the server's reads as just now, not a negative age.
    { ago: -30 * S, short: "Just now", offline: "moments ago" },
  ])("$ago ms ago reads '$short' / '$offline'", ({ ago, short, offline }) => {
    expect(shortAge(NOW - ago, NOW)).toBe(short);
    expect(shortAge(new Date(NOW - ago), NOW)).toBe(short);
    expect(shortAge(new Date(NOW - ago).toISOString(), NOW)).toBe(short);
    expect(offlineAge(NOW - ago, NOW)).toBe(offline);
  });

  it.each([null, undefined, "", "not a time"])("%j reads 'Unknown'", (time) => {
    expect(shortAge(time, NOW)).toBe("Unknown");
  });
});
