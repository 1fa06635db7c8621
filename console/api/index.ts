// The console's server access: session and tokens, API client, response
// cache, endpoint conventions and the signed-in user.
export type { StoredSession } from "./tokenEndpoints";
export { signInWithBrowser, type SignInOptions } from "./browserSignIn";
export {
  currentSession,
  getAccessToken,
  signOut,
  onUserSignOut,
  lastRefreshFailure,
  sessionNotSaved,
  onSessionNotSaved,
  setSignOutPurge,
  type LocalDataPurge,
} from "./session";
export { apiFetch, type ApiFetchOptions } from "./apiClient";
export { ApiError, MfaRequiredError, RequestError, MFA_REQUIRED_MESSAGE } from "./errors";
export { onReauthSignal, type ReauthSignal } from "./reauthSignals";
export {
  apiPath,
  pathSegment,
  withQuery,
  jsonRequest,
  failureFrom,
  readJson,
  readJsonReusingUnchanged,
  expectOk,
  requestJson,
  evaluateFlag,
  type QueryValue,
  type FailureOptions,
} from "./endpoint";
export { jsonBody } from "./jsonBody";
export { isDemoCampaign, DEMO_CAMPAIGN_ID } from "./demo";
export {
  loadProfile,
  toAuthUser,
  type AuthUser,
  type UserProfile,
  type PlatformRole,
} from "./profile";
export { AuthProvider, useAuth, type AuthContextValue } from "./auth";
export {
  cacheStatus,
  purgeCampaign,
  clearCachedResponses,
  warmUpPaths,
  type CacheStatus,
} from "./responseCache";
