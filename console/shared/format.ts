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

/** A date as "12 Aug 2027" (day, short month, year) in the device's time zone. */
export function formatDate(
  value: Date | string | number,
  options: Intl.DateTimeFormatOptions = { day: "numeric", month: "short", year: "numeric" },
): string {
  const date = value instanceof Date ? value : new Date(value);
  if (Number.isNaN(date.getTime())) return "-";
  return new Intl.DateTimeFormat(LOCALE, options).format(date);
}

/** Today's calendar date in Nairobi as "YYYY-MM-DD"; the UTC date if the zone is unknown. */
export function nairobiToday(now: Date = new Date()): string {
  try {
    const parts = new Intl.DateTimeFormat("en-CA", {
      timeZone: ELECTION_TIME_ZONE,
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
    }).formatToParts(now);
    const part = (type: Intl.DateTimeFormatPartTypes) => parts.find((p) => p.type === type)?.value;
    return `${part("year")}-${part("month")}-${part("day")}`;
  } catch {
    return now.toISOString().slice(0, 10);
  }
}
