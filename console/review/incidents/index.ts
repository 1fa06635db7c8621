// Incidents reported from the field: the duty officer's list, breakdown and triage.
import { lazyScreen } from "../../shared";

export const IncidentsScreen = lazyScreen(
  async () => (await import("./IncidentsRoute")).IncidentsRoute,
);
