// Relative ages of a past moment, in whole units rounded down.

export type TimeInput = Date | string | number | null | undefined;

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/** Milliseconds from `time` to `now`, or null when there is no readable time. */
function elapsed(time: TimeInput, now: number): number | null {
  if (time === null || time === undefined || time === "") return null;
  const at = time instanceof Date ? time.getTime() : new Date(time).getTime();
  if (Number.isNaN(at)) return null;
  // A moment slightly in the future (clock skew) reads as just now.
  return Math.max(0, now - at);
}

/** "Just now", "<n>m ago", "<n>h ago", "<n>d ago", or "Unknown" without a time. */
export function shortAge(time: TimeInput, now: number = Date.now()): string {
  const ms = elapsed(time, now);
  if (ms === null) return "Unknown";
  if (ms < MINUTE) return "Just now";
  if (ms < HOUR) return `${Math.floor(ms / MINUTE)}m ago`;
  if (ms < DAY) return `${Math.floor(ms / HOUR)}h ago`;
  return `${Math.floor(ms / DAY)}d ago`;
}

/** The offline notice's form: "moments ago", "<n> min ago", "<n>h ago", "<n>d ago". */
export function offlineAge(time: TimeInput, now: number = Date.now()): string {
  const ms = elapsed(time, now);
  if (ms === null) return "Unknown";
  if (ms < MINUTE) return "moments ago";
  if (ms < HOUR) return `${Math.floor(ms / MINUTE)} min ago`;
  if (ms < DAY) return `${Math.floor(ms / HOUR)}h ago`;
  return `${Math.floor(ms / DAY)}d ago`;
}
