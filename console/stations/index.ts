// Stations and agents: the station register with coverage and the managers'
// assignment tools.
import { lazy } from "react";

export const StationsScreen = lazy(() =>
  import("./StationsRoute").then((module) => ({ default: module.StationsRoute })),
);
export type { Agent, Assignment, Station, StationStatus } from "./records";
export { listAgents, listStations } from "./stationsApi";
