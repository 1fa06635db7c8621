import { AuthProvider } from "../api";
import { ConsoleRouter } from "./routes";
import { SignInGate } from "./SignInGate";
import { ThemeProvider } from "../shared";

export function App() {
  return (
    <ThemeProvider>
      <SignInGate>
        <AuthProvider>
          <ConsoleRouter />
        </AuthProvider>
      </SignInGate>
    </ThemeProvider>
  );
}
