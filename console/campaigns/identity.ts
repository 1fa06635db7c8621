// How the signed-in person is named on the campaign list and in the shell.

export interface PersonFields {
  full_name?: string | null;
  email?: string | null;
}

/** The full name, else the e-mail address, else "Operator". */
export function displayName(person: PersonFields | null | undefined): string {
  return person?.full_name?.trim() || person?.email || "Operator";
}

/**
 * Two initials from the full name (first and last word, or the first two
 * letters of a single word), else the first two characters of the e-mail,
 * else the fallback; upper-cased.
 */
export function initials(person: PersonFields | null | undefined, fallback = "?"): string {
  const words = (person?.full_name ?? "").split(/\s+/).filter(Boolean);
  if (words.length >= 2) return (words[0][0] + words[words.length - 1][0]).toUpperCase();
  if (words.length === 1) return words[0].slice(0, 2).toUpperCase();
  if (person?.email) return person.email.slice(0, 2).toUpperCase();
  return fallback;
}

/** The first space-separated word of the display name. */
export function firstName(name: string): string {
  return name.split(" ").filter(Boolean)[0] ?? "";
}
