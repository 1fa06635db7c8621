import { AuthProvider, useAuth } from "../api";
import { BackgroundSync } from "../field";
import { ConsoleRouter } from "./routes";

/** Queued forms go out under the account that captured them, whatever screen is shown. */
function SyncForSignedInUser() {
  const { user } = useAuth();
  return <BackgroundSync accountId={user?.id ?? null} />;
}

/**
 * Everything behind the sign-in gate: the signed-in user, background sync
 * and the routed screens. Its own chunk, so that the sign-in screen loads
 * only what it draws.
 */
export function SignedInConsole() {
  return (
    <AuthProvider>
      <SyncForSignedInUser />
      <ConsoleRouter />
    </AuthProvider>
  );
}
