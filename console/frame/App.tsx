import { Suspense } from "react";
import { SignInGate } from "./SignInGate";
import { ThemeProvider, lazyScreen } from "../shared";

let signedInConsole: Promise<typeof import("./SignedInConsole")> | null = null;

/**
 * Loads the console behind sign-in (once). The entry calls it right after the
 * first paint, so the chunk is usually in place by the time the user is signed in.
 */
export function loadSignedInConsole(): Promise<typeof import("./SignedInConsole")> {
  signedInConsole ??= import("./SignedInConsole").catch((reason: unknown) => {
    signedInConsole = null; // a later attempt may succeed
    throw reason;
  });
  return signedInConsole;
}

const SignedInConsole = lazyScreen(async () => (await loadSignedInConsole()).SignedInConsole);

/** Shown in the moment the signed-in console is still loading. */
function ConsoleLoading() {
  return (
    <div
      role="status"
      className="flex min-h-screen items-center justify-center bg-background text-foreground"
    >
      Loading...
    </div>
  );
}

export function App() {
  return (
    <ThemeProvider>
      <SignInGate>
        <Suspense fallback={<ConsoleLoading />}>
          <SignedInConsole />
        </Suspense>
      </SignInGate>
    </ThemeProvider>
  );
}
