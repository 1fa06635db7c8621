import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { countNotifications, listNotifications, type CampaignNotification } from "./campaignApi";
import { seenKey, seenMarkerAfter, useNotifications } from "./notifications";

vi.mock("./campaignApi", () => ({
  countNotifications: vi.fn(),
  listNotifications: vi.fn(),
}));

const note = (id: string, created_at: string): CampaignNotification => ({
  id,
  type: "broadcast",
  title: id,
  created_at,
});

describe("seen marker", () => {
  it.each([
    {
      what: "the newest time among the notifications, whatever their order",
      items: [note("a", "2026-12-13T08:00:00.000Z"), note("b", "2026-12-13T09:30:00.250Z")],
      current: null,
      marker: "2026-12-13T09:30:00.250Z",
    },
    {
      what: "an older list never moves the marker back",
      items: [note("a", "2026-12-13T08:00:00Z")],
      current: "2026-12-13T10:00:00Z",
      marker: "2026-12-13T10:00:00Z",
    },
    {
      what: "notifications without a readable time are left out",
      items: [note("a", ""), note("b", "soon")],
      current: null,
      marker: null,
    },
  ])("$what", ({ items, current, marker }) => {
    expect(seenMarkerAfter(items, current)).toBe(marker);
  });
});

describe("mark all seen", () => {
  beforeEach(() => {
    localStorage.clear();
    // The device's clock runs a day ahead of the server's.
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(Date.parse("2026-12-14T12:00:00Z"));
    vi.mocked(countNotifications).mockReset().mockResolvedValue(3);
    vi.mocked(listNotifications)
      .mockReset()
      .mockResolvedValue([
        note("n2", "2026-12-13T09:05:00.000Z"),
        note("n1", "2026-12-13T09:00:00.000Z"),
      ]);
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    { when: "after the list was shown", openFirst: true },
    { when: "before any list was read", openFirst: false },
  ])("stores the newest notification's own time, $when", async ({ openFirst }) => {
    const { result } = renderHook(() => useNotifications("cmp-1"));
    await waitFor(() => expect(result.current.count).toBe(3));
    if (openFirst) {
      act(() => result.current.refreshList());
      await waitFor(() => expect(result.current.items).toHaveLength(2));
    }
    act(() => result.current.markAllSeen());
    expect(result.current.count).toBe(0);
    await waitFor(() =>
      expect(localStorage.getItem(seenKey("cmp-1"))).toBe("2026-12-13T09:05:00.000Z"),
    );
  });
});
