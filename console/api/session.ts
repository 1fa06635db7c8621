// The page's copy of the signed-in session: read once from the host's vault,
// kept fresh with the refresh token, and ended by sign-out.
import { invoke } from "../platform";
import {
  postTokenRequest,
  REFRESH_PATH,
  sessionFromAnswer,
  type StoredSession,
} from "./tokenEndpoints";

/** An access token is refreshed when fewer than five minutes of its life remain. */
export const REFRESH_MARGIN_MS = 300_000;
const FAILURE_BODY_LIMIT = 200;

type SessionState = { read: false } | { read: true; session: StoredSession | null };

let state: SessionState = { read: false };
let refreshInFlight: Promise<StoredSession | null> | null = null;
/** Advances at every sign-out and sign-in; a refresh that started under an older value is discarded. */
let generation = 0;
let refreshFailure: string | null = null;
const signOutListeners = new Set<() => void>();
/** True while the session in memory is newer than the one in the keyring. */
let notSaved = false;
let saveRetry: Promise<void> | null = null;
const notSavedListeners = new Set<(unsaved: boolean) => void>();

/** Clears the on-device data of every campaign, or of one; resolves with the count of unsent changes it dropped. */
export type LocalDataPurge = (campaignId?: string) => Promise<number>;
let loadPurge: (() => Promise<LocalDataPurge>) | null = null;

/**
 * Hands this layer the local data purge that sign-out runs. The purge lives
 * with the on-device data it clears and is loaded on first use; the frame
 * wires it up at start-up.
 */
export function setSignOutPurge(load: () => Promise<LocalDataPurge>): void {
  loadPurge = load;
}

/** The stored session, read from the vault on first use. A vault failure is passed on and not remembered. */
export async function currentSession(): Promise<StoredSession | null> {
  if (state.read) return state.session;
  const stored = await invoke<StoredSession | null>("load_session");
  // A sign-in or sign-out that finished while the vault was read takes precedence.
  if (!state.read) state = { read: true, session: stored ?? null };
  return state.session;
}

/** Who is signed in on this page right now (the session's id), or null; never asks the vault. */
export function sessionOwner(): string | null {
  return state.read && state.session ? state.session.session_id : null;
}

/** Makes a session that the vault has already stored the current one. */
export function adoptSession(session: StoredSession): void {
  generation += 1;
  state = { read: true, session };
  setNotSaved(false);
}

/** The access token, refreshed first when due; null means the request goes out without a token. */
export async function getAccessToken(): Promise<string | null> {
  const session = await currentSession();
  if (!session) return null;
  if (Date.now() + REFRESH_MARGIN_MS < session.expires_at * 1000) {
    if (notSaved) retrySave();
    return session.access_token;
  }
  refreshInFlight ??= refresh(session).finally(() => {
    refreshInFlight = null;
  });
  const refreshed = await refreshInFlight;
  return refreshed?.access_token ?? null;
}

/** Text describing the last failed refresh since the page started, or null. */
export function lastRefreshFailure(): string | null {
  return refreshFailure;
}

async function refresh(session: StoredSession): Promise<StoredSession | null> {
  const startedUnder = generation;
  let answer: Response;
  try {
    answer = await postTokenRequest(REFRESH_PATH, { refresh_token: session.refresh_token });
  } catch (failure) {
    refreshFailure = `refresh could not reach the server: ${String(failure)}`;
    return null;
  }
  if (!answer.ok) {
    const body = await answer.text().catch(() => "");
    refreshFailure =
      `refresh rejected: HTTP ${answer.status} ${body.slice(0, FAILURE_BODY_LIMIT)}` +
      ` (had refresh_token: ${session.refresh_token ? "yes" : "NO"}, expires_at=${session.expires_at},` +
      ` now=${Math.floor(Date.now() / 1000)})`;
    if ((answer.status === 401 || answer.status === 403) && startedUnder === generation) {
      // The forced sign-out changes no screen; its vault failure only ends this refresh.
      await endSession().catch(() => undefined);
    }
    return null;
  }
  let next: StoredSession;
  try {
    next = await sessionFromAnswer(answer, "refresh answer unreadable");
  } catch (failure) {
    // Like an unreachable server: the session stays due and the next request tries again.
    refreshFailure = `refresh answered HTTP ${answer.status} without a readable body: ${String(failure)}`;
    return null;
  }
  // A sign-out (or a new sign-in) that started meanwhile wins over this late answer.
  if (startedUnder !== generation) return null;
  // The server has spent the old refresh token: the new session is the only
  // one that works, whether or not the keyring takes it.
  state = { read: true, session: next };
  await store(next, startedUnder);
  return startedUnder === generation ? next : null;
}

/** Saves a session in the keyring; a failure is announced and the save is tried again later. */
async function store(session: StoredSession, startedUnder: number): Promise<void> {
  try {
    await invoke("save_session", { session });
    if (startedUnder === generation && state.read && state.session === session) {
      setNotSaved(false);
    }
  } catch {
    if (startedUnder === generation) setNotSaved(true);
  }
}

/** Stores the session in memory again, unless a save is already on its way. */
function retrySave(): void {
  if (saveRetry || !state.read || !state.session) return;
  saveRetry = store(state.session, generation).finally(() => {
    saveRetry = null;
  });
}

function setNotSaved(unsaved: boolean): void {
  if (notSaved === unsaved) return;
  notSaved = unsaved;
  for (const listener of [...notSavedListeners]) {
    try {
      listener(unsaved);
    } catch {
      // one failing subscriber does not keep the others from hearing it
    }
  }
}

/**
 * True while the signed-in session could not be stored in the keyring: the
 * console keeps working with it, but quitting now would need a new sign-in.
 */
export function sessionNotSaved(): boolean {
  return notSaved;
}

/** Subscribes to changes of sessionNotSaved(); returns the unsubscribe function. */
export function onSessionNotSaved(listener: (unsaved: boolean) => void): () => void {
  const entry = (unsaved: boolean) => listener(unsaved);
  notSavedListeners.add(entry);
  return () => {
    notSavedListeners.delete(entry);
  };
}

/** Forgets the session, deletes it from the vault and purges local data; fails with the vault's error afterwards. */
async function endSession(): Promise<void> {
  generation += 1;
  state = { read: true, session: null };
  setNotSaved(false);
  let vaultFailed = false;
  let vaultFailure: unknown;
  try {
    await invoke("clear_session");
  } catch (failure) {
    vaultFailed = true;
    vaultFailure = failure;
  }
  try {
    if (loadPurge) await (await loadPurge())();
  } catch {
    // sign-out completes whether or not the purge ran
  }
  if (vaultFailed) throw vaultFailure;
}

/** The user's sign-out. When it completes, every subscriber of onUserSignOut is told. */
export async function signOut(): Promise<void> {
  await endSession();
  for (const listener of [...signOutListeners]) {
    try {
      listener();
    } catch {
      // one failing subscriber does not keep the others from hearing it
    }
  }
}

/** Subscribes to completed user sign-outs; returns the unsubscribe function. */
export function onUserSignOut(listener: () => void): () => void {
  const entry = () => listener();
  signOutListeners.add(entry);
  return () => {
    signOutListeners.delete(entry);
  };
}
