// What the rest of the console may use from field capture.
import type { LocalDataPurge } from "../api";
import { lazyScreen } from "../shared";

/** Loads the local data purge (its own chunk) on first use. */
export async function loadLocalDataPurge(): Promise<LocalDataPurge> {
  return (await import("./purge")).purgeLocalData;
}

export { BackgroundSync } from "./BackgroundSync";

export const SubmitScreen = lazyScreen(async () => (await import("./SubmitScreen")).SubmitScreen);

export const DebriefScreen = lazyScreen(
  async () => (await import("./debrief/DebriefScreen")).DebriefScreen,
);
