// The AuthProvider offers the signed-in user (from one profile load) and the
// sign-out to every screen.
import {
  createContext,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";
import { loadProfile, toAuthUser, type AuthUser } from "./profile";
import { signOut } from "./session";

export interface AuthContextValue {
  /** The session stays inside the session module. */
  session: null;
  user: AuthUser | null;
  loading: boolean;
  expiresAt: null;
  signOut: () => Promise<void>;
}

const AuthContext = createContext<AuthContextValue | null>(null);

export function AuthProvider({ children }: { children: ReactNode }) {
  const [user, setUser] = useState<AuthUser | null>(null);
  const [loading, setLoading] = useState(true);
  const started = useRef(false);

  useEffect(() => {
    // Loaded once per provider; a failure is not retried here.
    if (started.current) return;
    started.current = true;
    loadProfile()
      .then((profile) => setUser(toAuthUser(profile)))
      .catch(() => setUser(null))
      .finally(() => setLoading(false));
  }, []);

  const value = useMemo<AuthContextValue>(
    () => ({ session: null, user, loading, expiresAt: null, signOut }),
    [user, loading],
  );
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error("useAuth must be used within AuthProvider");
  return value;
}
