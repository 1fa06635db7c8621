// The signed-in user's profile and the user record built from it.
import { apiFetch } from "./apiClient";
import { readJson } from "./endpoint";

export const PROFILE_PATH = "/api/auth/self/profile";
export const PROFILE_FALLBACK = "Could not load your profile";
const UNIX_EPOCH = new Date(0).toISOString();

export type PlatformRole =
  "voter" | "agent" | "campaign_admin" | "campaign_viewer" | "platform_admin";

export interface UserProfile {
  user_id: string;
  email: string | null;
  phone: string | null;
  full_name: string | null;
  /** One of PlatformRole for known roles; kept as text so that a new role still loads. */
  role: string;
  admin_tier: string | null;
  created_at: string | null;
}

export interface AuthUser {
  id: string;
  email: string | null;
  phone: string | null;
  app_metadata: { role: string };
  user_metadata: { full_name: string | null };
  aud: "authenticated";
  created_at: string;
}

export async function loadProfile(): Promise<UserProfile> {
  return readJson<UserProfile>(await apiFetch(PROFILE_PATH), PROFILE_FALLBACK);
}

export function toAuthUser(profile: UserProfile): AuthUser {
  return {
    id: profile.user_id,
    email: profile.email ?? null,
    phone: profile.phone ?? null,
    app_metadata: { role: profile.role },
    user_metadata: { full_name: profile.full_name ?? null },
    aud: "authenticated",
    created_at: profile.created_at ?? UNIX_EPOCH,
  };
}
