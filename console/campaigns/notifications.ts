// The bell's count (polled every two minutes) and list, and the "seen" marker.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { countNotifications, listNotifications, type CampaignNotification } from "./campaignApi";
import { readItem, writeItem } from "./deviceStorage";

export const NOTIFICATION_POLL_MS = 120_000;
export const NOTIFICATION_LIST_LIMIT = 10;

const TYPE_LABELS: Record<string, string> = {
  task_assignment: "Task",
  station_update: "Station",
  alert: "Alert",
  broadcast: "Broadcast",
  status_change: "Status",
};

export function notificationTypeLabel(type: string): string {
  return TYPE_LABELS[type] ?? type;
}

export function seenKey(campaignId: string): string {
  return `tallyvane:notif-seen:${campaignId}`;
}

/**
 * The seen marker after seeing `items`: the newest `created_at` among them,
 * in the server's own words (its clock, not this device's, decides what is
 * newer), or the current marker when that is later or nothing has a time.
 */
export function seenMarkerAfter(
  items: readonly CampaignNotification[],
  current: string | null,
): string | null {
  let newest = current;
  let newestAt = current ? Date.parse(current) : Number.NaN;
  for (const item of items) {
    const at = Date.parse(item.created_at);
    if (Number.isFinite(at) && !(at <= newestAt)) {
      newest = item.created_at;
      newestAt = at;
    }
  }
  return newest;
}

export interface NotificationsState {
  count: number;
  /** null until the first list has arrived. */
  items: CampaignNotification[] | null;
  error: string | null;
  refreshList: () => void;
  markAllSeen: () => void;
}

export function useNotifications(campaignId: string): NotificationsState {
  const [count, setCount] = useState(0);
  const [items, setItems] = useState<CampaignNotification[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const generation = useRef(0);

  useEffect(() => {
    generation.current += 1;
    const mine = generation.current;
    setCount(0);
    setItems(null);
    setError(null);
    const poll = () => {
      countNotifications(campaignId, readItem(seenKey(campaignId))).then(
        (next) => generation.current === mine && setCount(next),
        () => undefined, // the count keeps its last value
      );
    };
    poll();
    const timer = setInterval(poll, NOTIFICATION_POLL_MS);
    return () => {
      clearInterval(timer);
      generation.current += 1;
    };
  }, [campaignId]);

  const refreshList = useCallback(() => {
    const mine = generation.current;
    listNotifications(campaignId).then(
      (list) => {
        if (generation.current !== mine) return;
        setItems(list.slice(0, NOTIFICATION_LIST_LIMIT));
        setError(null);
      },
      (failure: unknown) => {
        if (generation.current !== mine) return;
        setItems([]);
        setError(failure instanceof Error ? failure.message : String(failure));
      },
    );
  }, [campaignId]);

  const markAllSeen = useCallback(() => {
    const store = (list: readonly CampaignNotification[]) => {
      const key = seenKey(campaignId);
      const marker = seenMarkerAfter(list, readItem(key));
      if (marker) writeItem(key, marker);
    };
    setCount(0);
    if (items?.length) {
      store(items);
      return;
    }
    // No list yet: read it, so the marker is the newest notification's own time.
    const mine = generation.current;
    listNotifications(campaignId).then(
      (list) => generation.current === mine && store(list),
      () => undefined, // the marker stays; the next count shows them again
    );
  }, [campaignId, items]);

  // One object per change, so that what draws the bell can skip unchanged renders.
  return useMemo(
    () => ({ count, items, error, refreshList, markAllSeen }),
    [count, items, error, refreshList, markAllSeen],
  );
}
