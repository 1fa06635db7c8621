// Results review and incidents: the submissions register, the review route
// with the form reviewer, and the incidents screen, each its own chunk.
import { lazyScreen } from "../shared";

export { IncidentsScreen } from "./incidents";

export const SubmissionsScreen = lazyScreen(
  async () => (await import("./submissions/SubmissionsRoute")).SubmissionsRoute,
);
