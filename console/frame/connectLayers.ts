import { setSignOutPurge } from "../api";
import { loadLocalDataPurge } from "../field";

/** Hands the lower layers, once at start-up, what they must call upward. */
export function connectLayers(): void {
  setSignOutPurge(loadLocalDataPurge);
}
