// The demonstration campaign's alerts and summary, answered without a request.
import type { AnomalyAlert, AnomalySummary } from "./records";

export const DEMO_ANOMALY_SUMMARY: AnomalySummary = {
  total: 18,
  unresolved: 6,
  by_severity: { critical: 2, warning: 3, info: 13 },
  by_type: { turnout_spike: 4, uniform_votes: 2, benfords_law: 5, cross_station_deviation: 7 },
};

export const DEMO_ALERTS: readonly AnomalyAlert[] = [
  {
    id: "demo-anomaly-1",
    campaign_id: "demo",
    station_id: 47012,
    alert_type: "turnout_spike",
    severity: "critical",
    title: "Turnout spike flagged",
    description: "Station 47012 reported turnout above historical range.",
    confidence: 0.93,
    details: { reported_turnout: 0.97, historical_mean: 0.68 },
    resolved: false,
    created_at: "2026-08-09T07:44:00.000Z",
  },
  {
    id: "demo-anomaly-2",
    campaign_id: "demo",
    station_id: 105,
    alert_type: "uniform_votes",
    severity: "critical",
    title: "Identical vote counts across streams",
    description: "Hillside Academy reported the same candidate totals on two consecutive streams.",
    confidence: 0.81,
    details: { streams: 2 },
    resolved: false,
    created_at: "2026-08-09T07:22:00.000Z",
  },
  {
    id: "demo-anomaly-3",
    campaign_id: "demo",
    area_level: "county",
    area_id: 47,
    alert_type: "benfords_law",
    severity: "warning",
    title: "First-digit distribution drifting",
    description:
      "County-level first-digit spread is outside the expected Benford range. Informational until more stations report.",
    confidence: 0.64,
    details: { stations_analysed: 731 },
    resolved: false,
    created_at: "2026-08-09T06:59:00.000Z",
  },
  {
    id: "demo-anomaly-4",
    campaign_id: "demo",
    station_id: 103,
    alert_type: "cross_station_deviation",
    severity: "info",
    title: "Result differs from neighbouring stations",
    description: "Riverside Polytechnic sits outside the ward pattern. Reviewed and accepted.",
    confidence: 0.55,
    details: {},
    resolved: true,
    resolved_at: "2026-08-09T07:10:00.000Z",
    resolution_notes: "Checked against the signed form; the paper matches.",
    created_at: "2026-08-09T06:40:00.000Z",
  },
];
