import { AuthProvider, useAuth } from "../api";
import { BackgroundSync } from "../field";
import { ConsoleRouter } from "./routes";
import { SignInGate } from "./SignInGate";
import { ThemeProvider } from "../shared";

/** Queued forms go out under the account that captured them, whatever screen is shown. */
function SyncForSignedInUser() {
  const { user } = useAuth();
  return <BackgroundSync accountId={user?.id ?? null} />;
}

export function App() {
  return (
    <ThemeProvider>
      <SignInGate>
        <AuthProvider>
          <SyncForSignedInUser />
          <ConsoleRouter />
        </AuthProvider>
      </SignInGate>
    </ThemeProvider>
  );
}
