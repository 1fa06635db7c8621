// Sign-in through the user's web browser: the approval page receives a code
// challenge, the browser returns a one-time code through the host, and the
// code is exchanged for a session that the vault stores.
import { config } from "../platform";
import { invoke, listen, openExternal } from "../platform";
import { challengeFor, createVerifier } from "./pkce";
import { adoptSession } from "./session";
import {
  postTokenRequest,
  sessionFromAnswer,
  TOKEN_PATH,
  type StoredSession,
} from "./tokenEndpoints";

export const SIGN_IN_TIMEOUT_MS = 300_000;
export const CALLBACK_EVENT = "desktop-auth-callback";
export const SIGN_IN_TIMED_OUT = "Sign-in timed out. Try again.";
export const SIGN_IN_LINK_UNUSABLE =
  "That sign-in link could not be used. Start again from Sign in.";

/** How the approval page names this device. */
export function deviceLabel(userAgent: string = navigator.userAgent): string {
  if (userAgent.includes("Mac")) return "Tallyvane desktop (Mac)";
  if (userAgent.includes("Windows")) return "Tallyvane desktop (Windows PC)";
  return "Tallyvane desktop (Linux PC)";
}

export function approvalAddress(challenge: string, device: string): string {
  const query = new URLSearchParams([
    ["challenge", challenge],
    ["device", device],
  ]);
  return `${config.webBaseUrl}/desktop/authorize?${query.toString()}`;
}

export const SIGN_IN_CANCELLED = "Sign-in cancelled.";

export interface SignInOptions {
  /**
   * Told when the host cannot open the browser. The wait for the browser's
   * answer then goes on, so the user can open the address in any browser;
   * without it the sign-in fails at once with the host's text.
   */
  onBrowserRefused?: (message: string, address: string) => void;
  /**
   * Told the approval address before the host is asked to open it, so the
   * screen can offer it when the browser opens and dies without a word.
   */
  onAddress?: (address: string) => void;
  /** Ends the wait (a newer attempt started); the sign-in then fails with SIGN_IN_CANCELLED. */
  signal?: AbortSignal;
}

interface CallbackWait {
  code: Promise<string>;
  /** Ends the wait; a later callback or timer changes nothing. */
  stop(): void;
}

function waitForCallback(signal?: AbortSignal): CallbackWait {
  let stop = () => undefined as void;
  const code = new Promise<string>((resolve, reject) => {
    const unlisten = listen<string>(CALLBACK_EVENT, ({ payload }) => {
      stop();
      resolve(String(payload ?? ""));
    });
    const timer = setTimeout(() => {
      stop();
      reject(new Error(SIGN_IN_TIMED_OUT));
    }, SIGN_IN_TIMEOUT_MS);
    const cancel = () => {
      stop();
      reject(new Error(SIGN_IN_CANCELLED));
    };
    stop = () => {
      clearTimeout(timer);
      unlisten();
      signal?.removeEventListener("abort", cancel);
    };
    if (signal?.aborted) cancel();
    else signal?.addEventListener("abort", cancel);
  });
  return { code, stop: () => stop() };
}

function messageOf(reason: unknown): string {
  return reason instanceof Error ? reason.message : String(reason);
}

/** Runs one browser sign-in; fails with the text for the sign-in screen. */
export async function signInWithBrowser(options: SignInOptions = {}): Promise<StoredSession> {
  const verifier = createVerifier();
  const challenge = await challengeFor(verifier);
  const address = approvalAddress(challenge, deviceLabel());
  options.onAddress?.(address);
  const wait = waitForCallback(options.signal);
  let code: string;
  try {
    try {
      await openExternal(address);
    } catch (reason) {
      if (!options.onBrowserRefused) throw reason;
      options.onBrowserRefused(messageOf(reason), address);
    }
    code = await wait.code;
  } finally {
    wait.stop();
  }
  const answer = await postTokenRequest(TOKEN_PATH, { code, code_verifier: verifier });
  if (!answer.ok) throw new Error(SIGN_IN_LINK_UNUSABLE);
  const session = await sessionFromAnswer(answer, SIGN_IN_LINK_UNUSABLE);
  await invoke("save_session", { session });
  adoptSession(session);
  return session;
}
