// What the races screen sends for the values typed into its forms. Names are
// trimmed and may not be blank; a blank party means an independent.
import { formatCount } from "../../shared";
import { AUTOMATIC_COLOUR, isPaletteKey } from "./palette";
import type { CandidateUpdate, NewCandidate, RaceUpdate } from "./racesApi";

/** The body for adding a ballot candidate, or null when the name is blank. */
export function newCandidateBody(name: string, party: string): NewCandidate | null {
  const trimmedName = name.trim();
  if (!trimmedName) return null;
  const trimmedParty = party.trim();
  return trimmedParty ? { name: trimmedName, party: trimmedParty } : { name: trimmedName };
}

/** The body for changing a ballot candidate, or null when the name is blank. */
export function candidateUpdateBody(
  name: string,
  party: string,
  colour: string,
): CandidateUpdate | null {
  const trimmedName = name.trim();
  if (!trimmedName) return null;
  return {
    name: trimmedName,
    party: party.trim(),
    color: isPaletteKey(colour) ? colour : AUTOMATIC_COLOUR,
  };
}

/** The body for changing a race's own candidate, or null when the name is blank. */
export function raceUpdateBody(name: string, party: string): RaceUpdate | null {
  const trimmedName = name.trim();
  if (!trimmedName) return null;
  return { candidate_name: trimmedName, party_name: party.trim() };
}

/** "<n> station in scope" or "<n> stations in scope", with digit grouping. */
export function stationsInScope(count: number): string {
  return `${formatCount(count)} ${count === 1 ? "station" : "stations"} in scope`;
}
