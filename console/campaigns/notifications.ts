// The bell's count (polled every two minutes) and list, and the "seen" marker.
import { useCallback, useEffect, useRef, useState } from "react";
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
    writeItem(seenKey(campaignId), new Date().toISOString());
    setCount(0);
  }, [campaignId]);

  return { count, items, error, refreshList, markAllSeen };
}
