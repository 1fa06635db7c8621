// Place names near a point from the configured reverse geocoder: one lookup
// at a time for the whole console, at least LOOKUP_SPACING_MS apart, each
// point (rounded to four decimals) looked up at most once per device.
import { config } from "../../platform";

export const LOOKUP_SPACING_MS = 1100;
export const PLACE_KEY_PREFIX = "tallyvane:geocode:";

/** The members of a geocoder answer that name a place. */
export interface GeocoderAnswer {
  name?: string;
  address?: Partial<
    Record<
      "road" | "neighbourhood" | "suburb" | "village" | "town" | "city" | "county" | "state",
      string
    >
  >;
}

const STREET = ["road", "neighbourhood", "suburb"] as const;
const LOCALITY = ["village", "town", "city", "county", "state"] as const;

/** "street, locality" from an answer, else its name; null when it names no place. */
export function placeName(answer: GeocoderAnswer): string | null {
  const address = answer.address;
  const first = (keys: readonly string[]) =>
    keys.map((key) => address?.[key as keyof typeof address]).find((part) => part);
  const parts = address ? [first(STREET), first(LOCALITY)].filter(Boolean) : [];
  if (parts.length > 0) return parts.join(", ");
  return answer.name ? answer.name : null;
}

/** The cache key of a point: "{lat},{lng}" with four decimals. */
export function placeKey(lat: number, lng: number): string {
  return `${lat.toFixed(4)},${lng.toFixed(4)}`;
}

export interface PlaceLookupDeps {
  fetch: (url: string, init: RequestInit) => Promise<Response>;
  storage: () => Storage | undefined;
  wait: (ms: number) => Promise<void>;
  geocoderUrl: string;
}

export type LookupPlace = (lat: number, lng: number) => Promise<string | null>;

export function createPlaceLookup(deps: PlaceLookupDeps): LookupPlace {
  const memory = new Map<string, string>();
  let chain: Promise<unknown> = Promise.resolve();

  const cached = (key: string): string | undefined => {
    const known = memory.get(key);
    if (known !== undefined) return known;
    try {
      const stored = deps.storage()?.getItem(PLACE_KEY_PREFIX + key);
      if (stored !== null && stored !== undefined) {
        memory.set(key, stored);
        return stored;
      }
    } catch {
      // storage unavailable: the memory table alone serves
    }
    return undefined;
  };

  const remember = (key: string, place: string) => {
    memory.set(key, place);
    try {
      deps.storage()?.setItem(PLACE_KEY_PREFIX + key, place);
    } catch {
      // a full or refused storage only loses the device copy
    }
  };

  const request = async (key: string): Promise<string> => {
    const [lat, lon] = key.split(",");
    const query = new URLSearchParams({ format: "jsonv2", zoom: "16", lat, lon });
    try {
      const answer = await deps.fetch(`${deps.geocoderUrl}?${query}`, {
        headers: { Accept: "application/json" },
      });
      if (!answer.ok) return "";
      return placeName((await answer.json()) as GeocoderAnswer) ?? "";
    } catch {
      return "";
    }
  };

  return (lat, lng) => {
    const key = placeKey(lat, lng);
    const known = cached(key);
    if (known !== undefined) return Promise.resolve(known || null);
    const turn = chain.then(async () => {
      // An earlier lookup in the chain may have found this key meanwhile.
      const found = cached(key);
      if (found !== undefined) return { place: found, requested: false };
      const place = await request(key);
      remember(key, place);
      return { place, requested: true };
    });
    // The caller has its answer at once; the next lookup waits its turn.
    chain = turn.then(({ requested }) => (requested ? deps.wait(LOOKUP_SPACING_MS) : undefined));
    return turn.then(({ place }) => place || null);
  };
}

/** The console's one lookup chain. */
export const lookupPlace: LookupPlace = createPlaceLookup({
  fetch: (url, init) => fetch(url, init),
  storage: () => (typeof localStorage === "undefined" ? undefined : localStorage),
  wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  geocoderUrl: config.geocoderUrl,
});
