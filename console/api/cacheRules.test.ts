import { describe, expect, it } from "vitest";
import { cacheKey, cacheScope, classifyRequest, isFresh } from "./cacheRules";

describe("classifyRequest", () => {
  it.each([
    ["/api/auth/self/profile", "reference"],
    ["/api/auth/self/profile?fresh=1", "reference"],
    ["/api/tallyvane/campaigns", "reference"],
    ["/api/tallyvane/campaigns?status=active", "reference"],
    ["/api/tallyvane/campaigns/abc", "reference"],
    ["/api/tallyvane/parties", "reference"],
    ["/api/tallyvane/campaigns/abc/stations", "reference"],
    ["/api/tallyvane/campaigns/abc/stations?limit=50", "reference"],
    ["/api/tallyvane/campaigns/abc/races", "reference"],
    ["/api/tallyvane/campaigns/abc/forms", "reference"],
    ["/api/tallyvane/campaigns/abc/guides/polling_agent", "reference"],
    ["/api/tallyvane/campaigns/abc/agents", "reference"],
    ["/api/tallyvane/campaigns/abc/assignments", "reference"],
    ["/api/tallyvane/campaigns/abc/me", "reference"],
    ["/api/tallyvane/counties/047/stations", "reference"],
    ["/api/tallyvane/campaigns/abc/submissions?page=2", "working"],
    ["/api/tallyvane/campaigns/abc/incidents", "working"],
    ["/api/tallyvane/campaigns/abc/review", "working"],
    ["/api/tallyvane/campaigns/abc/review/queue", "working"],
    ["/api/tallyvane/campaigns/abc/review?tab=conflicts", "working"],
    ["/api/tallyvane/campaigns/abc/conflicts", "working"],
    ["/api/tallyvane/campaigns/abc/anomalies?severity=critical", "working"],
    ["/api/tallyvane/campaigns/abc/tallies", "live"],
    ["/api/tallyvane/campaigns/abc/dashboard", "live"],
    ["/api/tallyvane/campaigns/abc/aggregation", "live"],
    ["/api/tallyvane/campaigns/abc/aggregation/county/047", "live"],
    ["/api/tallyvane/campaigns/a%20b/stations", "reference"],
  ])("GET %s is %s", (path, ttlClass) => {
    expect(classifyRequest("GET", path)).toBe(ttlClass);
  });

  it.each([
    ["GET", "/api/tallyvane/campaigns/abc/stations/12", "a single station"],
    ["GET", "/api/tallyvane/campaigns/abc/conflicts/stats", "a sub-resource"],
    ["GET", "/api/tallyvane/campaigns/abc/conflicts/c1", "a single conflict"],
    ["GET", "/api/tallyvane/campaigns/abc/guides", "guides without a guide name"],
    [
      "GET",
      "/api/tallyvane/campaigns/abc/dashboard/stream?access_token=t",
      "a path carrying a token",
    ],
    [
      "GET",
      "/api/tallyvane/campaigns/abc/tallies?access_token=t",
      "a cacheable path carrying a token",
    ],
    ["GET", "/api/tallyvane/campaigns//stations", "an empty campaign segment"],
    ["GET", "/api/tallyvane/campaigns/abc/stationsx", "a longer last segment"],
    ["GET", "/api/flags/evaluate/offline_mode", "a feature flag"],
    ["POST", "/api/tallyvane/campaigns/abc/stations", "a write"],
    ["PUT", "/api/tallyvane/campaigns/abc/assignments", "a write"],
  ])("%s %s is never cached (%s)", (method, path) => {
    expect(classifyRequest(method, path)).toBeNull();
  });

  it("accepts the method in any case", () => {
    expect(classifyRequest("get", "/api/tallyvane/parties")).toBe("reference");
  });
});

describe("cache key and scope", () => {
  it.each([
    [
      "/api/tallyvane/campaigns/abc/stations",
      "abc",
      "abc|GET /api/tallyvane/campaigns/abc/stations",
    ],
    [
      "/api/tallyvane/campaigns/abc/stations?limit=50",
      "abc",
      "abc|GET /api/tallyvane/campaigns/abc/stations?limit=50",
    ],
    ["/api/tallyvane/campaigns/abc?x=1", "abc", "abc|GET /api/tallyvane/campaigns/abc?x=1"],
    ["/api/tallyvane/campaigns", "global", "global|GET /api/tallyvane/campaigns"],
    ["/api/auth/self/profile", "global", "global|GET /api/auth/self/profile"],
    [
      "/api/tallyvane/campaigns/a%7Cb%20c/races",
      "a|b c",
      "a|b c|GET /api/tallyvane/campaigns/a%7Cb%20c/races",
    ],
    [
      "/api/tallyvane/campaigns/bad%E0/races",
      "bad%E0",
      "bad%E0|GET /api/tallyvane/campaigns/bad%E0/races",
    ],
  ])("%s → scope %s", (path, scope, key) => {
    expect(cacheScope(path)).toBe(scope);
    expect(cacheKey("get", path)).toBe(key);
  });
});

describe("isFresh", () => {
  it.each([
    ["working", 899_999, true],
    ["working", 900_000, false],
    ["reference", 604_799_999, true],
    ["reference", 604_800_000, false],
    ["live", 7_199_999, true],
    ["live", 7_200_000, false],
    ["unknown", 0, false],
  ])("%s after %i ms: %s", (ttlClass, age, fresh) => {
    expect(isFresh(1_000_000, ttlClass, 1_000_000 + age)).toBe(fresh);
  });
});
