// Results review and incidents: the submissions register, the review inbox
// (queue with the form reviewer, conflicts, anomalies), and the incidents
// screen, each its own chunk.
import { lazyScreen } from "../shared";

export { IncidentsScreen } from "./incidents";

export const SubmissionsScreen = lazyScreen(
  async () => (await import("./submissions/SubmissionsRoute")).SubmissionsRoute,
);

/** The review inbox: the result queue beside the form reviewer, conflicts and anomalies. */
export const ReviewScreen = lazyScreen(
  async () => (await import("./queue/ReviewRoute")).ReviewRoute,
);

// The pieces a fuller review inbox is built from.
export { ReviewerPane, type ReviewerPaneProps } from "./reviewer";
export { PhotoViewer, type PhotoRegion, type PhotoViewerProps } from "./photoViewer";
