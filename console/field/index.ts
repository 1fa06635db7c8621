// What the rest of the console may use from field capture.
import { lazyScreen } from "../shared";

export { loadLocalDataPurge } from "./loadPurge";

export { BackgroundSync } from "./BackgroundSync";

export const SubmitScreen = lazyScreen(async () => (await import("./SubmitScreen")).SubmitScreen);

export const DebriefScreen = lazyScreen(
  async () => (await import("./debrief/DebriefScreen")).DebriefScreen,
);
