import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyTheme, THEME_STORAGE_KEY } from "./theme";
import { ThemeMenu } from "./ThemeMenu";
import { ThemeProvider, useTheme } from "./ThemeProvider";

/** A stand-in for the operating system's appearance setting. */
function fakeSystemAppearance(initiallyDark: boolean) {
  let dark = initiallyDark;
  const listeners = new Set<(event: MediaQueryListEvent) => void>();
  const query = {
    media: "(prefers-color-scheme: dark)",
    get matches() {
      return dark;
    },
    addEventListener: (_type: string, listener: (event: MediaQueryListEvent) => void) =>
      listeners.add(listener),
    removeEventListener: (_type: string, listener: (event: MediaQueryListEvent) => void) =>
      listeners.delete(listener),
  };
  vi.stubGlobal(
    "matchMedia",
    vi.fn(() => query),
  );
  return {
    change(nowDark: boolean) {
      dark = nowDark;
      act(() =>
        listeners.forEach((listener) => listener({ matches: nowDark } as MediaQueryListEvent)),
      );
    },
  };
}

function Probe() {
  const { choice, resolved } = useTheme();
  return (
    <p>
      {choice}/{resolved}
    </p>
  );
}

function renderThemed() {
  return render(
    <ThemeProvider>
      <Probe />
      <ThemeMenu />
    </ThemeProvider>,
  );
}

const root = document.documentElement;

async function choose(label: "Light" | "Dark" | "System") {
  const user = userEvent.setup();
  await user.click(screen.getByRole("button", { name: "Toggle theme" }));
  await user.click(await screen.findByRole("menuitem", { name: new RegExp(`^${label}`) }));
}

function expectApplied(theme: "light" | "dark") {
  expect(root).toHaveClass(theme);
  expect(root).not.toHaveClass(theme === "dark" ? "light" : "dark");
  expect(root.style.colorScheme).toBe(theme);
}

beforeEach(() => {
  localStorage.clear();
  root.className = "";
  root.style.colorScheme = "";
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("theme choice", () => {
  it.each([
    { stored: null, systemDark: true, expected: "light/light" },
    { stored: "light", systemDark: true, expected: "light/light" },
    { stored: "dark", systemDark: false, expected: "dark/dark" },
    { stored: "system", systemDark: true, expected: "system/dark" },
    { stored: "system", systemDark: false, expected: "system/light" },
    { stored: "sepia", systemDark: true, expected: "light/light" },
  ])(
    "stored $stored with the system dark=$systemDark starts as $expected",
    ({ stored, systemDark, expected }) => {
      fakeSystemAppearance(systemDark);
      if (stored) localStorage.setItem(THEME_STORAGE_KEY, stored);
      renderThemed();
      expect(screen.getByText(expected)).toBeInTheDocument();
      expectApplied(expected.endsWith("dark") ? "dark" : "light");
    },
  );

  it("stores a choice and applies it at once", async () => {
    fakeSystemAppearance(false);
    renderThemed();
    await choose("Dark");
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe("dark");
    expectApplied("dark");
    await choose("Light");
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe("light");
    expectApplied("light");
  });

  it("follows a live change of the system setting after choosing System", async () => {
    const system = fakeSystemAppearance(false);
    renderThemed();
    await choose("System");
    expectApplied("light");
    system.change(true);
    expect(screen.getByText("system/dark")).toBeInTheDocument();
    expectApplied("dark");
    system.change(false);
    expectApplied("light");
  });

  it("ignores a change of the system setting while a fixed theme is chosen", () => {
    const system = fakeSystemAppearance(false);
    localStorage.setItem(THEME_STORAGE_KEY, "light");
    renderThemed();
    system.change(true);
    expectApplied("light");
  });

  it("ignores storage that cannot be read or written", async () => {
    fakeSystemAppearance(false);
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("storage disabled");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota exceeded");
    });
    renderThemed();
    expectApplied("light");
    await choose("Dark");
    expectApplied("dark");
  });
});

describe("theme menu", () => {
  it("marks the current choice with 'on' and shows a sun while light", async () => {
    fakeSystemAppearance(true);
    localStorage.setItem(THEME_STORAGE_KEY, "system");
    renderThemed();
    const user = userEvent.setup();
    const button = screen.getByRole("button", { name: "Toggle theme" });
    // Resolved dark (system) shows the moon.
    expect(button.querySelector("svg")).toHaveClass("lucide-moon");
    await user.click(button);
    const items = await screen.findAllByRole("menuitem");
    expect(items.map((item) => item.textContent)).toEqual(["Light", "Dark", "Systemon"]);
    await user.click(items[0]);
    expect(screen.getByRole("button", { name: "Toggle theme" }).querySelector("svg")).toHaveClass(
      "lucide-sun",
    );
  });
});

describe("applying a theme", () => {
  it("suppresses transitions until the next frame", () => {
    vi.useFakeTimers();
    applyTheme("dark");
    expect(root).toHaveClass("theme-switching");
    expectApplied("dark");
    vi.advanceTimersToNextFrame();
    expect(root).not.toHaveClass("theme-switching");
  });
});
