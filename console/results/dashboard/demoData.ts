// Fixed answers of the demonstration campaign's dashboard reads.
import type { MobilizationOverview } from "./actionQueue";
import type {
  AdvisorResponse,
  CandidateRecord,
  Poll,
  PollsResponse,
  Projection,
  RaceOption,
} from "./types";

const DAY_MS = 86_400_000;

/** "YYYY-MM-DD" `days` before `now`. */
function daysAgo(days: number, now: Date): string {
  return new Date(now.getTime() - days * DAY_MS).toISOString().slice(0, 10);
}

export function demoProjection(now: Date = new Date()): Projection {
  return {
    level: "national",
    stations_reported: 731,
    stations_total: 1246,
    coverage_pct: 58.7,
    total_votes_counted: 2346480,
    projected_total_votes: 4002400,
    confidence_label: "medium",
    status: "projecting",
    generated_at: now.toISOString(),
    disclaimer: "Demo projection uses sample data and is not an official result.",
    candidates: [
      {
        candidate_id: "KIP",
        current_votes: 1028630,
        projected_votes: 1794200,
        projected_share_pct: 44.8,
        margin_of_error_pct: 2.6,
        lower_bound_pct: 42.2,
        upper_bound_pct: 47.4,
      },
      {
        candidate_id: "NIA",
        current_votes: 1091970,
        projected_votes: 1736900,
        projected_share_pct: 43.4,
        margin_of_error_pct: 2.4,
        lower_bound_pct: 41,
        upper_bound_pct: 45.8,
      },
      {
        candidate_id: "UMA",
        current_votes: 225880,
        projected_votes: 471300,
        projected_share_pct: 11.8,
        margin_of_error_pct: 1.2,
        lower_bound_pct: 10.6,
        upper_bound_pct: 13,
      },
    ],
  };
}

export function demoAdvisor(now: Date = new Date()): AdvisorResponse {
  const created = now.toISOString();
  return {
    count: 2,
    generated_at: created,
    insights: [
      {
        id: "demo-insight-coverage-nakuru",
        type: "coverage_gap",
        severity: "warning",
        title: "Coverage is trailing in Nakuru",
        description:
          "Reported stations are below the national average. Dispatch a supervisor to the remaining high-volume stations.",
        area_level: "county",
        area_id: 32,
        area_name: "Nakuru",
        metric: "stations_reported",
        value: "44.8%",
        created_at: created,
      },
      {
        id: "demo-insight-critical-alerts",
        type: "anomaly_cluster",
        severity: "critical",
        title: "Two unresolved critical alerts",
        description:
          "Review turnout spike and delayed upload alerts before publishing regional summaries.",
        area_level: null,
        area_id: null,
        value: "2",
        created_at: created,
      },
    ],
  };
}

function demoPoll(
  id: number,
  pollster: string,
  endDaysAgo: number,
  level: "national" | "county",
  shares: [number, number, number],
  undecided: number,
  sample: number,
  now: Date,
  countyCode?: number,
): Poll {
  const parties = ["Civic Path", "Future Forward", "Party A"];
  return {
    id: `demo-poll-${id}`,
    pollster,
    published_date: daysAgo(endDaysAgo - 2, now),
    fieldwork_start: daysAgo(endDaysAgo + 4, now),
    fieldwork_end: daysAgo(endDaysAgo, now),
    sample_size: sample,
    margin_of_error: Math.round((98 / Math.sqrt(sample)) * 10) / 10,
    methodology: level === "national" ? "Face-to-face household interviews" : "Telephone (CATI)",
    level,
    race_type: "president",
    county_code: countyCode ?? null,
    undecided_pct: undecided,
    results: ["KIP", "NIA", "UMA"].map((name, index) => ({
      candidate_name: name,
      party_name: parties[index],
      pct: shares[index],
      sort_order: index + 1,
    })),
  };
}

/** Eight sample polls, five national and three county, newest first, dated relative to today. */
export function demoPolls(now: Date = new Date()): PollsResponse {
  const polls = [
    demoPoll(1, "Ipsos Kenya Sample", 6, "national", [43.1, 41.6, 9.8], 5.5, 2400, now),
    demoPoll(2, "TIFA Research Sample", 13, "national", [42.4, 42.0, 9.1], 6.5, 1800, now),
    demoPoll(3, "Infotrak Sample", 19, "county", [47.2, 38.1, 8.4], 6.3, 800, now, 47),
    demoPoll(4, "Radio Africa Sample", 27, "national", [41.0, 41.9, 10.2], 6.9, 2000, now),
    demoPoll(5, "Mizani Africa Sample", 34, "county", [36.5, 49.0, 7.2], 7.3, 700, now, 42),
    demoPoll(6, "Ipsos Kenya Sample", 41, "national", [40.2, 40.8, 10.5], 8.5, 2400, now),
    demoPoll(7, "Trends & Insights Sample", 52, "county", [39.4, 42.1, 11.0], 7.5, 600, now, 1),
    demoPoll(8, "TIFA Research Sample", 63, "national", [39.1, 39.8, 11.6], 9.5, 1500, now),
  ];
  return { polls, count: polls.length };
}

export function demoMobilization(): MobilizationOverview {
  return {
    drives: [
      {
        id: "demo-drive-1",
        name: "Door-to-door canvass",
        status: "open",
        audience: "all",
        agent_count: 24,
      },
      {
        id: "demo-drive-2",
        name: "Youth turnout calls",
        status: "open",
        audience: "selected",
        agent_count: 3,
      },
    ],
    activity: { contacts_today: 148, contacts_week: 1020, mobilizers_active: 24 },
    metrics: { support_coverage: { numerator: 10412, denominator: 184500 } },
    open_flags: 3,
    overdue_actions: 4,
    overdue_commitments: 1,
  };
}

export function demoRaces(): RaceOption[] {
  return [{ id: "demo-race-president", label: "President", race_type: "president" }];
}

export function demoCandidates(raceId: string): CandidateRecord[] {
  if (raceId !== "demo-race-president") return [];
  return [
    { id: "demo-candidate-1", name: "KIP", party: "Civic Path" },
    { id: "demo-candidate-2", name: "NIA", party: "Future Forward" },
    { id: "demo-candidate-3", name: "UMA", party: "Party A" },
  ];
}
