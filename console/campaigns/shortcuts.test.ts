import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NAV_ITEMS } from "./navigation";
import { SEQUENCE_WINDOW_MS, createShortcutListener } from "./shortcuts";

let open: ReturnType<typeof vi.fn<(segment: string) => void>>;
let toggleSidebar: ReturnType<typeof vi.fn<() => void>>;
let listener: (event: KeyboardEvent) => void;

function press(key: string, init: KeyboardEventInit = {}, target: EventTarget = document.body) {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
  Object.defineProperty(event, "target", { value: target });
  listener(event);
  return event;
}

beforeEach(() => {
  vi.useFakeTimers();
  open = vi.fn();
  toggleSidebar = vi.fn();
  // Dashboard is not among the shown sections: its letter does nothing.
  const shown = NAV_ITEMS.filter((item) => item.segment !== "dashboard");
  listener = createShortcutListener({ sections: () => shown, open, toggleSidebar });
});

afterEach(() => vi.useRealTimers());

describe("g + letter", () => {
  it.each([
    { keys: ["g", "s"], opened: ["stations"] },
    { keys: ["G", "r"], opened: ["review"] },
    { keys: ["g", "z"], opened: ["races"] },
    { keys: ["g", "d"], opened: [] },
    { keys: ["g", "x", "s"], opened: [] },
    { keys: ["s"], opened: [] },
    { keys: ["g", "g", "s"], opened: [] },
  ])("$keys opens $opened", ({ keys, opened }) => {
    for (const key of keys) press(key);
    expect(open.mock.calls.map(([segment]) => segment)).toEqual(opened);
  });

  it("opens within 1200 ms and not after", () => {
    press("g");
    vi.advanceTimersByTime(SEQUENCE_WINDOW_MS);
    press("l");
    expect(open).toHaveBeenLastCalledWith("drilldown");
    press("g");
    vi.advanceTimersByTime(SEQUENCE_WINDOW_MS + 1);
    press("l");
    expect(open).toHaveBeenCalledOnce();
  });

  it("ignores keys with Command, Control or Alt and keys typed into fields", () => {
    press("g", { altKey: true });
    press("s");
    const input = document.createElement("input");
    press("g", {}, input);
    press("s");
    const editable = document.createElement("div");
    editable.contentEditable = "true";
    Object.defineProperty(editable, "isContentEditable", { value: true });
    press("g", {}, editable);
    press("s");
    press("g");
    press("s", {}, document.createElement("textarea"));
    press("s", {}, document.createElement("select"));
    expect(open).not.toHaveBeenCalled();
  });
});

describe("Command/Control+B", () => {
  it("toggles the sidebar and is not taken as a letter", () => {
    const withControl = press("b", { ctrlKey: true });
    press("B", { metaKey: true });
    expect(toggleSidebar).toHaveBeenCalledTimes(2);
    expect(withControl.defaultPrevented).toBe(true);
    press("b");
    expect(toggleSidebar).toHaveBeenCalledTimes(2);
  });
});
