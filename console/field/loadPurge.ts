import type { LocalDataPurge } from "../api";

/** Loads the local data purge (its own chunk) on first use. */
export async function loadLocalDataPurge(): Promise<LocalDataPurge> {
  return (await import("./purge")).purgeLocalData;
}
