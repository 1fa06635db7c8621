import { useEffect, useState } from "react";
import { apiPath, cacheStatus } from "../../api";
import type { CacheStatus } from "../../api";
import { Button, ErrorPanel, offlineAge } from "../../shared";

function isOnline(): boolean {
  return typeof navigator === "undefined" || navigator.onLine !== false;
}

/** Connectivity as the web view reports it, re-read on online, offline and network changes. */
export function useOnline(): boolean {
  const [online, setOnline] = useState(isOnline);
  useEffect(() => {
    const update = () => setOnline(isOnline());
    window.addEventListener("online", update);
    window.addEventListener("offline", update);
    const connection = (navigator as Navigator & { connection?: EventTarget }).connection;
    connection?.addEventListener?.("change", update);
    return () => {
      window.removeEventListener("online", update);
      window.removeEventListener("offline", update);
      connection?.removeEventListener?.("change", update);
    };
  }, []);
  return online;
}

/** The cache status of the unfiltered dashboard read, asked on opening and on connectivity changes. */
export function useDashboardCacheStatus(campaignId: string, online: boolean): CacheStatus | null {
  const [status, setStatus] = useState<CacheStatus | null>(null);
  useEffect(() => {
    let current = true;
    cacheStatus(apiPath`/api/tallyvane/campaigns/${campaignId}/dashboard`)
      .then((answer) => current && setStatus(answer))
      .catch(() => current && setStatus(null));
    return () => {
      current = false;
    };
  }, [campaignId, online]);
  return status;
}

const twoDigits = (value: number) => String(value).padStart(2, "0");

export function OfflineNotice({
  savedAt,
  onRetry,
  now,
}: {
  savedAt: number;
  onRetry: () => void;
  now: number;
}) {
  const saved = new Date(savedAt);
  return (
    <div
      role="status"
      className="flex flex-wrap items-center justify-between gap-3 rounded-lg border border-destructive/40 bg-destructive/5 px-4 py-3 text-sm text-destructive"
    >
      <p>
        <strong>Not live.</strong> These counts were saved at {twoDigits(saved.getHours())}:
        {twoDigits(saved.getMinutes())} ({offlineAge(savedAt, now)}) and have not updated since the
        connection dropped.
      </p>
      <Button variant="outline" size="sm" onClick={onRetry}>
        Retry
      </Button>
    </div>
  );
}

/** The feed's failures: an error panel without a snapshot, a notice above the last one otherwise. */
export function FeedErrorBanner({
  hasSnapshot,
  onRetry,
}: {
  hasSnapshot: boolean;
  onRetry: () => void;
}) {
  if (!hasSnapshot) {
    return (
      <ErrorPanel
        message="The dashboard could not be loaded. This is a loading problem, not an empty campaign."
        onRetry={onRetry}
      />
    );
  }
  return (
    <div
      role="alert"
      className="flex flex-wrap items-center justify-between gap-3 rounded-lg border border-destructive/40 bg-destructive/5 px-4 py-3 text-sm text-destructive"
    >
      <p>Refresh failed - the counts below are the last that loaded.</p>
      <Button variant="outline" size="sm" onClick={onRetry}>
        Try again
      </Button>
    </div>
  );
}
