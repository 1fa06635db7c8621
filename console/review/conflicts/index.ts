// The conflicts tab of the review inbox: two reports for one station, side by side.
export { ConflictsView } from "./ConflictsView";
export { getConflictStats } from "./conflictsApi";
export type { ConflictStats } from "./records";
