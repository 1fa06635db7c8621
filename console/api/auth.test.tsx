import { cleanup, render, renderHook, screen, waitFor } from "@testing-library/react";
import { IDBFactory } from "fake-indexeddb";
import { StrictMode } from "react";
import { installFakeHost, type FakeHost } from "./fakeHostForTests";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toAuthUser, type UserProfile } from "./profile";

const profile: UserProfile = {
  user_id: "u-1",
  email: "wanjiku@example.ke",
  phone: null,
  full_name: "Wanjiku Kamau",
  role: "campaign_admin",
  admin_tier: null,
  created_at: "2025-01-02T03:04:05.000Z",
};

type AuthModule = typeof import("./auth");
let auth: AuthModule;

function Probe() {
  const { user, loading, session, expiresAt } = auth.useAuth();
  return (
    <p>
      {loading ? "loading" : "loaded"}|{user?.user_metadata.full_name ?? "no user"}|
      {String(session)}|{String(expiresAt)}
    </p>
  );
}

describe("toAuthUser", () => {
  it("maps the profile", () => {
    expect(toAuthUser(profile)).toEqual({
      id: "u-1",
      email: "wanjiku@example.ke",
      phone: null,
      app_metadata: { role: "campaign_admin" },
      user_metadata: { full_name: "Wanjiku Kamau" },
      aud: "authenticated",
      created_at: "2025-01-02T03:04:05.000Z",
    });
  });

  it.each([null, undefined])("uses the Unix epoch when created_at is %s", (createdAt) => {
    const user = toAuthUser({ ...profile, created_at: createdAt as null });
    expect(user.created_at).toBe("1970-01-01T00:00:00.000Z");
  });
});

describe("AuthProvider", () => {
  let fetchMock: ReturnType<typeof vi.fn<typeof fetch>>;
  let host: FakeHost;
  beforeEach(async () => {
    // A fresh page: no profile cached by an earlier case.
    vi.resetModules();
    auth = await import("./auth");
    vi.stubGlobal("indexedDB", new IDBFactory());
    fetchMock = vi.fn<typeof fetch>();
    vi.stubGlobal("fetch", fetchMock);
    host = installFakeHost(null);
  });
  afterEach(() => {
    cleanup();
    host.remove();
    vi.unstubAllGlobals();
  });

  it("fails outside the provider", () => {
    expect(() => renderHook(() => auth.useAuth())).toThrow(
      "useAuth must be used within AuthProvider",
    );
  });

  it("loads the profile once, even when effects run twice, and offers the user", async () => {
    fetchMock.mockImplementation(async () => new Response(JSON.stringify(profile)));
    render(
      <StrictMode>
        <auth.AuthProvider>
          <Probe />
        </auth.AuthProvider>
      </StrictMode>,
    );
    expect(screen.getByText("loading|no user|null|null")).toBeInTheDocument();
    expect(await screen.findByText("loaded|Wanjiku Kamau|null|null")).toBeInTheDocument();
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(String(fetchMock.mock.calls[0][0])).toMatch(/\/api\/auth\/self\/profile$/);
  });

  it.each([
    ["an error answer", () => new Response('{"error":"Profile missing"}', { status: 404 })],
    ["a network failure", () => Promise.reject(new TypeError("Failed to fetch"))],
  ])("finishes loading without a user after %s", async (_label, answer) => {
    fetchMock.mockImplementation(async () => answer());
    render(
      <auth.AuthProvider>
        <Probe />
      </auth.AuthProvider>,
    );
    await waitFor(() => expect(screen.getByText("loaded|no user|null|null")).toBeInTheDocument());
  });
});
