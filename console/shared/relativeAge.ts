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

interface AgeWords {
  underAMinute: string;
  minutes: (n: number) => string;
}

function ageIn(words: AgeWords, time: TimeInput, now: number): string {
  const ms = elapsed(time, now);
  if (ms === null) return "Unknown";
  if (ms < MINUTE) return words.underAMinute;
  if (ms < HOUR) return words.minutes(Math.floor(ms / MINUTE));
  if (ms < DAY) return `${Math.floor(ms / HOUR)}h ago`;
  return `${Math.floor(ms / DAY)}d ago`;
}

const SHORT: AgeWords = { underAMinute: "Just now", minutes: (n) => `${n}m ago` };
const OFFLINE: AgeWords = { underAMinute: "moments ago", minutes: (n) => `${n} min ago` };

/** "Just now", "<n>m ago", "<n>h ago", "<n>d ago", or "Unknown" without a time. */
export function shortAge(time: TimeInput, now: number = Date.now()): string {
  return ageIn(SHORT, time, now);
}

/** The offline notice's form: "moments ago", "<n> min ago", "<n>h ago", "<n>d ago". */
export function offlineAge(time: TimeInput, now: number = Date.now()): string {
  return ageIn(OFFLINE, time, now);
}

/**
 * The lists' form: the short age below a week, the en-KE date from then on;
 * an unreadable time is shown as it was sent.
 */
export function listAge(time: string, now: number = Date.now()): string {
  const at = new Date(time).getTime();
  if (!time || Number.isNaN(at)) return time;
  if (now - at < 7 * DAY) return shortAge(time, now);
  return new Date(at).toLocaleDateString("en-KE");
}
