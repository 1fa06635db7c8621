// Number and date formats of the console ("en-KE"), and election-day "today".

const LOCALE = "en-KE";
export const ELECTION_TIME_ZONE = "Africa/Nairobi";

const countFormat = new Intl.NumberFormat(LOCALE, { maximumFractionDigits: 0 });
const percentFormat = new Intl.NumberFormat(LOCALE, {
  minimumFractionDigits: 1,
  maximumFractionDigits: 1,
});

/** A count with digit grouping: 1,234,567. Missing values read "-". */
export function formatCount(value: number | null | undefined): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return "-";
  return countFormat.format(value);
}

/** A percentage with one decimal: 44.8%. Missing values read "-". */
export function formatPercent(value: number | null | undefined): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return "-";
  return `${percentFormat.format(value)}%`;
}

/** `part` as a percentage of `total`; a share of a zero total is 0. */
export function percentOf(part: number, total: number): number {
  return total > 0 ? (part / total) * 100 : 0;
}

const DEFAULT_DATE_OPTIONS: Intl.DateTimeFormatOptions = {
  day: "numeric",
  month: "short",
  year: "numeric",
};
const defaultDateFormat = new Intl.DateTimeFormat(LOCALE, DEFAULT_DATE_OPTIONS);

/** A date as "12 Aug 2027" (day, short month, year) in the device's time zone. */
export function formatDate(
  value: Date | string | number,
  options: Intl.DateTimeFormatOptions = DEFAULT_DATE_OPTIONS,
): string {
  const date = value instanceof Date ? value : new Date(value);
  if (Number.isNaN(date.getTime())) return "-";
  const format =
    options === DEFAULT_DATE_OPTIONS ? defaultDateFormat : new Intl.DateTimeFormat(LOCALE, options);
  return format.format(date);
}

// Made once, on first use: building a date format costs far more than using
// it, and the dashboard asks for today's date on every snapshot it draws.
let nairobiDateFormat: Intl.DateTimeFormat | null = null;
// The last answer, by the minute it was asked for: every zone's offset is a
// whole number of minutes, so the date cannot change within one.
let lastToday: { minute: number; date: string } | null = null;

/** Today's calendar date in Nairobi as "YYYY-MM-DD"; the UTC date if the zone is unknown. */
export function nairobiToday(now: Date = new Date()): string {
  const minute = Math.floor(now.getTime() / 60_000);
  if (lastToday?.minute === minute) return lastToday.date;
  const date = nairobiDate(now);
  lastToday = { minute, date };
  return date;
}

function nairobiDate(now: Date): string {
  try {
    nairobiDateFormat ??= new Intl.DateTimeFormat("en-CA", {
      timeZone: ELECTION_TIME_ZONE,
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
    });
    const parts = nairobiDateFormat.formatToParts(now);
    const part = (type: Intl.DateTimeFormatPartTypes) => parts.find((p) => p.type === type)?.value;
    return `${part("year")}-${part("month")}-${part("day")}`;
  } catch {
    return now.toISOString().slice(0, 10);
  }
}
