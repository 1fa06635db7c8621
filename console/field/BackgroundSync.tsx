// Sends queued forms whenever someone is signed in, whatever screen is shown:
// the sync loop runs over every campaign with forms of the signed-in account.
import { useEffect } from "react";
import { syncEngine as defaultEngine, type SyncEngine } from "./syncEngine";

export function BackgroundSync({
  accountId,
  engine = defaultEngine,
}: {
  /** The signed-in account; null while it is not known, which sends only forms without an owner. */
  accountId: string | null;
  engine?: SyncEngine;
}) {
  useEffect(() => {
    engine.setAccount(accountId);
    const stop = engine.startSyncLoop();
    return () => {
      stop();
      engine.setAccount(null);
    };
  }, [engine, accountId]);
  return null;
}
