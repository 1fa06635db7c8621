// Stations and agents: the station register with coverage and the managers'
// assignment tools.
import { lazyScreen } from "../shared";

export const StationsScreen = lazyScreen(
  async () => (await import("./StationsRoute")).StationsRoute,
);
export type { Agent, Assignment, Station, StationStatus } from "./records";
export { listAgents, listStations } from "./stationsApi";
