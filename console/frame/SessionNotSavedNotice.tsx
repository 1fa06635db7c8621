import { useSyncExternalStore } from "react";
import { onSessionNotSaved, sessionNotSaved } from "../api";

const subscribe = (changed: () => void) => onSessionNotSaved(() => changed());

export const SESSION_NOT_SAVED_TEXT =
  "Your sign-in could not be saved in the system keyring. You stay signed in while " +
  "Tallyvane is open, and it will try to save it again.";

/** A quiet notice while the session in use is newer than the one in the keyring. */
export function SessionNotSavedNotice() {
  const unsaved = useSyncExternalStore(subscribe, sessionNotSaved);
  if (!unsaved) return null;
  return (
    <p
      role="status"
      className="rounded-md border border-border bg-warning-soft px-2.5 py-1 text-xs text-warning-soft-foreground shadow-sm"
    >
      {SESSION_NOT_SAVED_TEXT}
    </p>
  );
}
