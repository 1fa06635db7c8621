import { useCallback, useEffect, useRef, useState } from "react";
import type { ReactNode } from "react";
import { onUserSignOut, signInWithBrowser, signOut } from "../api";
import { Button } from "../shared";
import { SessionNotSavedNotice } from "./SessionNotSavedNotice";
import { startSession } from "./startSession";

type GateState = "loading" | "signedOut" | "signedIn";

const column =
  "flex min-h-screen flex-col items-center justify-center gap-3 bg-background p-6 text-foreground";

/**
 * Shows the sign-in screen until there is a session, then the console
 * (its children) with a "Sign out" button in the corner.
 */
export function SignInGate({ children }: { children: ReactNode }) {
  const [state, setState] = useState<GateState>("loading");
  // Set once a sign-out or sign-in has decided the state, so a slow start-up
  // check cannot overrule it.
  const decided = useRef(false);

  const decide = useCallback((next: GateState) => {
    decided.current = true;
    setState(next);
  }, []);

  useEffect(() => {
    let active = true;
    startSession().then(
      (session) => {
        if (active && !decided.current) setState(session ? "signedIn" : "signedOut");
      },
      () => {
        if (active && !decided.current) setState("signedOut");
      },
    );
    const stopListening = onUserSignOut(() => decide("signedOut"));
    return () => {
      active = false;
      stopListening();
    };
  }, [decide]);

  if (state === "loading") {
    return (
      <div className={column} role="status">
        Loading...
      </div>
    );
  }
  if (state === "signedOut") return <SignInScreen onSignedIn={() => decide("signedIn")} />;
  return (
    <>
      {children}
      <SignOutButton onSignedOut={() => decide("signedOut")} />
    </>
  );
}

function errorText(reason: unknown): string {
  return reason instanceof Error ? reason.message : String(reason);
}

/** How long the screen waits for the browser before offering the approval address. */
export const BROWSER_GRACE_MS = 5_000;

function SignInScreen({ onSignedIn }: { onSignedIn: () => void }) {
  const [waiting, setWaiting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // The approval address, shown when the browser could not be opened for it
  // or has not answered within the grace time (it may have opened and died).
  const [address, setAddress] = useState<string | null>(null);
  const attempt = useRef<AbortController | null>(null);
  const graceTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const stopGrace = () => {
    if (graceTimer.current !== null) clearTimeout(graceTimer.current);
    graceTimer.current = null;
  };

  useEffect(
    () => () => {
      attempt.current?.abort();
      if (graceTimer.current !== null) clearTimeout(graceTimer.current);
    },
    [],
  );

  const start = async () => {
    attempt.current?.abort();
    stopGrace();
    const controller = new AbortController();
    attempt.current = controller;
    const current = () => attempt.current === controller;
    setWaiting(true);
    setError(null);
    setAddress(null);
    try {
      await signInWithBrowser({
        signal: controller.signal,
        // The wait goes on; after the grace time the address is offered too.
        onAddress: (approval) => {
          if (!current()) return;
          stopGrace();
          graceTimer.current = setTimeout(() => {
            graceTimer.current = null;
            if (!current()) return;
            setAddress(approval);
            setWaiting(false);
          }, BROWSER_GRACE_MS);
        },
        // The wait goes on: the user can open the address in any browser.
        onBrowserRefused: (message, approval) => {
          if (!current()) return;
          stopGrace();
          setError(message);
          setAddress(approval);
          setWaiting(false);
        },
      });
      if (current()) onSignedIn();
    } catch (reason) {
      if (!current()) return;
      setError(errorText(reason));
      setAddress(null);
    } finally {
      if (current()) {
        stopGrace();
        setWaiting(false);
      }
    }
  };

  return (
    <main className={column}>
      <h1 className="text-[20px] font-semibold">Tallyvane</h1>
      <p className="max-w-[380px] text-center text-sm opacity-70">
        Signing in opens your browser. Approve the request there and this window will pick it up.
      </p>
      {error && (
        <p role="alert" className="max-w-[380px] text-center text-sm text-[#b3261e]">
          {error}
        </p>
      )}
      {address && <ApprovalAddress address={address} />}
      <Button onClick={start} disabled={waiting}>
        {waiting ? "Waiting for your browser..." : "Sign in"}
      </Button>
    </main>
  );
}

/** Copies through the clipboard, else through the selected field; false when both refuse. */
async function copyText(text: string, field: HTMLInputElement | null): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    field?.select();
    try {
      return document.execCommand("copy");
    } catch {
      return false;
    }
  }
}

/** The approval address to open in any browser on this machine, with "Copy". */
function ApprovalAddress({ address }: { address: string }) {
  const field = useRef<HTMLInputElement>(null);
  const [copied, setCopied] = useState<boolean | null>(null);
  const copy = async () => setCopied(await copyText(address, field.current));
  return (
    <div className="flex w-full max-w-[380px] flex-col gap-2 text-sm">
      <p className="text-center opacity-70">
        Open this address in any browser on this computer to approve the sign-in:
      </p>
      <div className="flex gap-2">
        <input
          ref={field}
          readOnly
          aria-label="Approval address"
          value={address}
          onFocus={(event) => event.currentTarget.select()}
          className="min-w-0 flex-1 rounded-md border border-border bg-card px-2 py-1 font-mono text-xs"
        />
        <Button variant="outline" size="sm" onClick={copy}>
          Copy
        </Button>
      </div>
      {copied !== null && (
        <p role="status" className="text-center text-xs opacity-70">
          {copied
            ? "Address copied. Paste it into a browser."
            : "Could not copy. Select the address and copy it by hand."}
        </p>
      )}
    </div>
  );
}

function SignOutButton({ onSignedOut }: { onSignedOut: () => void }) {
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  const run = async () => {
    setBusy(true);
    setFailure(null);
    try {
      await signOut();
      onSignedOut();
    } catch (reason) {
      // The stored session could not be deleted: stay on the console and say
      // why. The in-memory session is gone already, so requests go out
      // without a token.
      setFailure(errorText(reason));
      setBusy(false);
    }
  };

  return (
    <div className="fixed right-3 bottom-3 z-40 flex max-w-[380px] flex-col items-end gap-1">
      <SessionNotSavedNotice />
      {failure && (
        <p
          role="alert"
          className="rounded-md border border-border bg-card px-2.5 py-1 text-xs text-[#b3261e] shadow-sm"
        >
          {failure}
        </p>
      )}
      <button
        type="button"
        onClick={run}
        disabled={busy}
        className="cursor-pointer rounded-md border border-border bg-card px-2.5 py-1 text-xs text-muted-foreground shadow-sm transition-colors hover:bg-accent hover:text-accent-foreground disabled:opacity-60"
      >
        Sign out
      </button>
    </div>
  );
}
