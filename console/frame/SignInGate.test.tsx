import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as api from "../api";
import type { StoredSession } from "../api";
import { BROWSER_GRACE_MS, SignInGate } from "./SignInGate";

vi.mock("../api", () => ({
  currentSession: vi.fn(),
  getAccessToken: vi.fn(),
  signInWithBrowser: vi.fn(),
  signOut: vi.fn(),
  onUserSignOut: vi.fn(),
  sessionNotSaved: vi.fn(() => false),
  onSessionNotSaved: vi.fn(() => () => undefined),
}));

const mocked = vi.mocked(api);
const session: StoredSession = {
  access_token: "access",
  refresh_token: "refresh",
  expires_at: 4_000_000_000,
  session_id: "s-1",
};

let signOutListeners: Array<() => void> = [];
function announceUserSignOut() {
  act(() => signOutListeners.forEach((listener) => listener()));
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function renderGate() {
  return render(
    <SignInGate>
      <p>Routed console</p>
    </SignInGate>,
  );
}

async function expectSignedOut() {
  expect(await screen.findByRole("button", { name: "Sign in" })).toBeEnabled();
  expect(screen.queryByText("Routed console")).not.toBeInTheDocument();
}

async function expectSignedIn() {
  expect(await screen.findByText("Routed console")).toBeInTheDocument();
  expect(screen.getByRole("button", { name: "Sign out" })).toBeInTheDocument();
  expect(screen.queryByRole("heading", { name: "Tallyvane" })).not.toBeInTheDocument();
}

afterEach(cleanup);

beforeEach(() => {
  vi.resetAllMocks();
  signOutListeners = [];
  mocked.onUserSignOut.mockImplementation((listener) => {
    signOutListeners.push(listener);
    return () => {
      signOutListeners = signOutListeners.filter((other) => other !== listener);
    };
  });
  mocked.getAccessToken.mockResolvedValue("access");
});

describe("start-up", () => {
  it("shows Loading... until the stored session has been checked", async () => {
    const stored = deferred<StoredSession | null>();
    mocked.currentSession.mockReturnValue(stored.promise);
    renderGate();
    expect(screen.getByText("Loading...")).toBeInTheDocument();
    stored.resolve(null);
    await expectSignedOut();
    expect(screen.queryByText("Loading...")).not.toBeInTheDocument();
  });

  it.each([
    {
      name: "a stored session that survives the token check signs in",
      first: () => Promise.resolve(session),
      afterCheck: () => Promise.resolve(session),
      signedIn: true,
    },
    {
      name: "no stored session signs out without a token check",
      first: () => Promise.resolve(null),
      afterCheck: () => Promise.resolve(null),
      signedIn: false,
    },
    {
      name: "a session cleared by the token check signs out",
      first: () => Promise.resolve(session),
      afterCheck: () => Promise.resolve(null),
      signedIn: false,
    },
    {
      name: "an unreadable vault signs out",
      first: () => Promise.reject(new Error("keychain locked")),
      afterCheck: () => Promise.resolve(session),
      signedIn: false,
    },
  ])("$name", async ({ first, afterCheck, signedIn }) => {
    mocked.currentSession.mockImplementationOnce(first).mockImplementationOnce(afterCheck);
    renderGate();
    if (signedIn) await expectSignedIn();
    else await expectSignedOut();
    // A start-up failure is never shown.
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("asks for a token between the two session reads", async () => {
    mocked.currentSession.mockResolvedValue(session);
    renderGate();
    await expectSignedIn();
    expect(mocked.currentSession).toHaveBeenCalledTimes(2);
    expect(mocked.getAccessToken.mock.invocationCallOrder[0]).toBeGreaterThan(
      mocked.currentSession.mock.invocationCallOrder[0],
    );
    expect(mocked.getAccessToken.mock.invocationCallOrder[0]).toBeLessThan(
      mocked.currentSession.mock.invocationCallOrder[1],
    );
  });

  it("signs out when the token check fails", async () => {
    mocked.currentSession.mockResolvedValue(session);
    mocked.getAccessToken.mockRejectedValue(new Error("vault write failed"));
    renderGate();
    await expectSignedOut();
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("lets a sign-out announced during start-up win over a late session", async () => {
    const stored = deferred<StoredSession | null>();
    mocked.currentSession.mockReturnValueOnce(stored.promise).mockResolvedValue(session);
    renderGate();
    announceUserSignOut();
    stored.resolve(session);
    await expectSignedOut();
    await act(() => Promise.resolve());
    expect(screen.queryByText("Routed console")).not.toBeInTheDocument();
  });
});

describe("browser sign-in", () => {
  beforeEach(() => mocked.currentSession.mockResolvedValue(null));

  it("waits for the browser with the button disabled, then shows the console", async () => {
    const user = userEvent.setup();
    const attempt = deferred<StoredSession>();
    mocked.signInWithBrowser.mockReturnValue(attempt.promise);
    renderGate();
    await user.click(await screen.findByRole("button", { name: "Sign in" }));

    const waiting = screen.getByRole("button", { name: "Waiting for your browser..." });
    expect(waiting).toBeDisabled();
    await user.click(waiting);
    expect(mocked.signInWithBrowser).toHaveBeenCalledTimes(1);

    await act(async () => attempt.resolve(session));
    await expectSignedIn();
  });

  it.each([
    {
      name: "an Error shows its message",
      reason: new Error("Sign-in timed out. Try again."),
      shown: "Sign-in timed out. Try again.",
    },
    {
      name: "any other value shows its text form",
      reason: "The browser could not be opened.",
      shown: "The browser could not be opened.",
    },
  ])("a failed sign-in: $name and Sign in works again", async ({ reason, shown }) => {
    const user = userEvent.setup();
    mocked.signInWithBrowser.mockRejectedValueOnce(reason);
    renderGate();
    await user.click(await screen.findByRole("button", { name: "Sign in" }));

    expect(await screen.findByRole("alert")).toHaveTextContent(shown);
    const again = screen.getByRole("button", { name: "Sign in" });
    expect(again).toBeEnabled();

    const second = deferred<StoredSession>();
    mocked.signInWithBrowser.mockReturnValueOnce(second.promise);
    await user.click(again);
    // The previous error is cleared as soon as a new attempt starts.
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    await act(async () => second.resolve(session));
    await expectSignedIn();
  });
});

describe("when the browser cannot be opened", () => {
  const ADDRESS = "http://127.0.0.1:8787/desktop/authorize?challenge=abc&device=Tallyvane";
  beforeEach(() => mocked.currentSession.mockResolvedValue(null));

  /** An attempt whose launch the host refuses; it keeps waiting for the browser's answer. */
  function refusedLaunch() {
    const attempt = deferred<StoredSession>();
    let signal: AbortSignal | undefined;
    mocked.signInWithBrowser.mockImplementationOnce(async (options) => {
      signal = options?.signal;
      options?.onBrowserRefused?.("No browser is set up on this computer.", ADDRESS);
      return attempt.promise;
    });
    return { attempt, signal: () => signal };
  }

  it.each([
    { name: "the clipboard takes it", clipboard: true, shown: "Address copied." },
    { name: "the clipboard refuses", clipboard: false, shown: "Could not copy." },
  ])(
    "shows the host's text and the address with Copy ($name), and the wait still signs in",
    async ({ clipboard, shown }) => {
      const user = userEvent.setup();
      const writeText = vi.fn(async () => {
        if (!clipboard) throw new Error("denied");
      });
      Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
      document.execCommand = vi.fn(() => false);
      const { attempt } = refusedLaunch();
      renderGate();
      await user.click(await screen.findByRole("button", { name: "Sign in" }));

      expect(await screen.findByRole("alert")).toHaveTextContent(
        "No browser is set up on this computer.",
      );
      expect(screen.getByRole("textbox", { name: "Approval address" })).toHaveValue(ADDRESS);
      await user.click(screen.getByRole("button", { name: "Copy" }));
      expect(writeText).toHaveBeenCalledWith(ADDRESS);
      expect(await screen.findByRole("status")).toHaveTextContent(shown);
      expect(screen.getByRole("button", { name: "Sign in" })).toBeEnabled();

      // Approved from another browser: the same attempt finishes.
      await act(async () => attempt.resolve(session));
      await expectSignedIn();
    },
  );

  it("offers the address after five seconds without an answer from the browser, and the wait still signs in", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
      const attempt = deferred<StoredSession>();
      mocked.signInWithBrowser.mockImplementationOnce(async (options) => {
        options?.onAddress?.(ADDRESS);
        return attempt.promise;
      });
      renderGate();
      await user.click(await screen.findByRole("button", { name: "Sign in" }));
      await act(async () => vi.advanceTimersByTime(BROWSER_GRACE_MS - 100));
      expect(screen.queryByRole("textbox", { name: "Approval address" })).not.toBeInTheDocument();
      expect(screen.getByRole("button", { name: "Waiting for your browser..." })).toBeDisabled();

      await act(async () => vi.advanceTimersByTime(100));
      expect(screen.getByRole("textbox", { name: "Approval address" })).toHaveValue(ADDRESS);
      expect(screen.getByRole("button", { name: "Copy" })).toBeInTheDocument();
      expect(screen.queryByRole("alert")).not.toBeInTheDocument();
      expect(screen.getByRole("button", { name: "Sign in" })).toBeEnabled();

      await act(async () => attempt.resolve(session));
      await expectSignedIn();
    } finally {
      vi.useRealTimers();
    }
  });

  it("offers no address when the browser answers within five seconds", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
      const attempt = deferred<StoredSession>();
      mocked.signInWithBrowser.mockImplementationOnce(async (options) => {
        options?.onAddress?.(ADDRESS);
        return attempt.promise;
      });
      renderGate();
      await user.click(await screen.findByRole("button", { name: "Sign in" }));
      await act(async () => vi.advanceTimersByTime(1_000));
      await act(async () => attempt.resolve(session));
      await expectSignedIn();
      await act(async () => vi.advanceTimersByTime(10_000));
      expect(screen.queryByRole("textbox", { name: "Approval address" })).not.toBeInTheDocument();
    } finally {
      vi.useRealTimers();
    }
  });

  it("a new press of Sign in cancels the waiting attempt and hides the address", async () => {
    const user = userEvent.setup();
    const first = refusedLaunch();
    renderGate();
    await user.click(await screen.findByRole("button", { name: "Sign in" }));
    await screen.findByRole("textbox", { name: "Approval address" });

    const second = deferred<StoredSession>();
    mocked.signInWithBrowser.mockReturnValueOnce(second.promise);
    await user.click(screen.getByRole("button", { name: "Sign in" }));
    expect(first.signal()?.aborted).toBe(true);
    expect(screen.queryByRole("textbox", { name: "Approval address" })).not.toBeInTheDocument();
    // The cancelled attempt's failure is not shown over the new one.
    await act(async () => first.attempt.reject(new Error("Sign-in cancelled.")));
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
    await act(async () => second.resolve(session));
    await expectSignedIn();
  });
});

describe("signing out", () => {
  beforeEach(() => mocked.currentSession.mockResolvedValue(session));

  it("returns to the sign-in screen when a sign-out elsewhere is announced", async () => {
    renderGate();
    await expectSignedIn();
    announceUserSignOut();
    await expectSignedOut();
  });

  it("the corner button signs out when the sign-out completes", async () => {
    const user = userEvent.setup();
    mocked.signOut.mockResolvedValue(undefined);
    renderGate();
    await expectSignedIn();
    await user.click(screen.getByRole("button", { name: "Sign out" }));
    await expectSignedOut();
    expect(mocked.signOut).toHaveBeenCalledTimes(1);
  });

  it("stays on the console and shows why when the stored session cannot be deleted", async () => {
    const user = userEvent.setup();
    mocked.signOut.mockRejectedValueOnce(
      new Error("Couldn't access platform secure storage: keyring locked"),
    );
    renderGate();
    await expectSignedIn();
    await user.click(screen.getByRole("button", { name: "Sign out" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Sign out" })).toBeEnabled());
    expect(screen.getByText("Routed console")).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Couldn't access platform secure storage: keyring locked",
    );

    mocked.signOut.mockResolvedValueOnce(undefined);
    await user.click(screen.getByRole("button", { name: "Sign out" }));
    await expectSignedOut();
  });

  it("stops listening for sign-outs once removed", async () => {
    const { unmount } = renderGate();
    await expectSignedIn();
    unmount();
    expect(signOutListeners).toHaveLength(0);
  });
});
