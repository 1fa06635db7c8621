// The anomalies tab of the review inbox: statistical alerts and their triage.
export { AnomaliesView } from "./AnomaliesView";
export { getAnomalySummary } from "./anomaliesApi";
export type { AnomalySummary } from "./records";
