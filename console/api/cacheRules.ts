// Which GET answers the response cache keeps, under which key, and for how
// long each kind may stand in for the server.
import type { TtlClass } from "../platform";

export const TTL_WINDOW_MS: Record<TtlClass, number> = {
  reference: 604_800_000, // seven days
  working: 900_000, // fifteen minutes
  live: 7_200_000, // two hours
};

type Ending = "end" | "end or /";

interface CacheRule {
  pattern: string;
  ending: Ending;
  ttlClass: TtlClass;
}

/** Tried in order; the first rule whose pattern occurs anywhere in the path decides. {x} is one path segment. */
const CACHE_RULES: readonly CacheRule[] = [
  { pattern: "/auth/self/profile", ending: "end", ttlClass: "reference" },
  { pattern: "/tallyvane/campaigns", ending: "end", ttlClass: "reference" },
  // The campaign record: the submit screen must open with no network.
  { pattern: "/tallyvane/campaigns/{x}", ending: "end", ttlClass: "reference" },
  { pattern: "/tallyvane/parties", ending: "end", ttlClass: "reference" },
  { pattern: "/campaigns/{x}/stations", ending: "end", ttlClass: "reference" },
  { pattern: "/campaigns/{x}/races", ending: "end", ttlClass: "reference" },
  { pattern: "/campaigns/{x}/forms", ending: "end", ttlClass: "reference" },
  { pattern: "/campaigns/{x}/guides/{x}", ending: "end", ttlClass: "reference" },
  { pattern: "/campaigns/{x}/agents", ending: "end", ttlClass: "reference" },
  { pattern: "/campaigns/{x}/assignments", ending: "end", ttlClass: "reference" },
  { pattern: "/campaigns/{x}/me", ending: "end", ttlClass: "reference" },
  { pattern: "/counties/{x}/stations", ending: "end", ttlClass: "reference" },
  { pattern: "/campaigns/{x}/submissions", ending: "end", ttlClass: "working" },
  { pattern: "/campaigns/{x}/incidents", ending: "end", ttlClass: "working" },
  { pattern: "/campaigns/{x}/review", ending: "end or /", ttlClass: "working" },
  { pattern: "/campaigns/{x}/conflicts", ending: "end", ttlClass: "working" },
  { pattern: "/campaigns/{x}/anomalies", ending: "end", ttlClass: "working" },
  { pattern: "/campaigns/{x}/tallies", ending: "end", ttlClass: "live" },
  { pattern: "/campaigns/{x}/dashboard", ending: "end", ttlClass: "live" },
  { pattern: "/campaigns/{x}/aggregation", ending: "end or /", ttlClass: "live" },
];

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

function ruleMatcher(rule: CacheRule): RegExp {
  const body = rule.pattern.split("{x}").map(escapeRegExp).join("[^/]+");
  const ending = rule.ending === "end" ? "(?:$|\\?)" : "(?:$|\\?|/)";
  return new RegExp(body + ending);
}

const MATCHERS = CACHE_RULES.map((rule) => ({
  matcher: ruleMatcher(rule),
  ttlClass: rule.ttlClass,
}));

/** The TTL class of a request, or null when it is never cached. */
export function classifyRequest(method: string, path: string): TtlClass | null {
  if (method.toUpperCase() !== "GET" || path.includes("access_token=")) return null;
  return MATCHERS.find(({ matcher }) => matcher.test(path))?.ttlClass ?? null;
}

/** The campaign of the first "/campaigns/" segment, percent-decoded, or "global". */
export function cacheScope(path: string): string {
  const match = /\/campaigns\/([^/?]+)/.exec(path);
  if (!match) return "global";
  try {
    return decodeURIComponent(match[1]);
  } catch {
    return match[1];
  }
}

export function cacheKey(method: string, path: string): string {
  return `${cacheScope(path)}|${method.toUpperCase()} ${path}`;
}

/** Fresh while less time than the class's window has passed; an unknown class is never fresh. */
export function isFresh(cachedAt: number, ttlClass: string, now: number): boolean {
  const window = (TTL_WINDOW_MS as Record<string, number | undefined>)[ttlClass];
  return window !== undefined && now - cachedAt < window;
}
