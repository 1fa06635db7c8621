// Candidate colours: the colour chosen on the races screen, else one of six
// fixed colours picked by a hash of the candidate's key.

export const CANDIDATE_PALETTE = [
  "blue",
  "orange",
  "aqua",
  "yellow",
  "magenta",
  "green",
  "violet",
  "red",
] as const;
export type CandidatePaletteKey = (typeof CANDIDATE_PALETTE)[number];

const HASHED_COLOURS = [
  "oklch(55% 0.14 200)",
  "oklch(55% 0.14 280)",
  "oklch(55% 0.14 40)",
  "oklch(55% 0.14 320)",
  "oklch(55% 0.14 100)",
  "oklch(55% 0.14 260)",
] as const;

/** h = h × 31 + code over every character, kept to a signed 32-bit integer, then its absolute value. */
export function candidateHash(key: string): number {
  let h = 0;
  for (let i = 0; i < key.length; i++) h = (Math.imul(h, 31) + key.charCodeAt(i)) | 0;
  return Math.abs(h);
}

export function hashedCandidateColour(key: string): string {
  return HASHED_COLOURS[candidateHash(key) % HASHED_COLOURS.length];
}

function isPaletteKey(value: unknown): value is CandidatePaletteKey {
  return typeof value === "string" && (CANDIDATE_PALETTE as readonly string[]).includes(value);
}

// Filled whenever the dashboard loads the races' candidates; kept for the rest of the run.
const chosen = new Map<string, CandidatePaletteKey>();

export function registerCandidateColours(
  candidates: readonly { name: string; color?: string | null }[],
): void {
  for (const { name, color } of candidates) {
    if (isPaletteKey(color)) chosen.set(name, color);
    else chosen.delete(name);
  }
}

/** The chosen colour's theme variable, or null when the candidate has none. */
export function chosenCandidateColour(key: string): string | null {
  const colour = chosen.get(key);
  return colour ? `var(--candidate-${colour})` : null;
}

export function candidateColour(key: string): string {
  return chosenCandidateColour(key) ?? hashedCandidateColour(key);
}

export function forgetCandidateColoursForTests(): void {
  chosen.clear();
}
