import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  createPlaceLookup,
  LOOKUP_SPACING_MS,
  PLACE_KEY_PREFIX,
  placeKey,
  placeName,
} from "./placeLookup";

describe("placeName", () => {
  it.each([
    ["road and city", { address: { road: "Moi Avenue", city: "Nairobi" } }, "Moi Avenue, Nairobi"],
    ["only a county", { address: { county: "Kisumu County" } }, "Kisumu County"],
    ["no address, a name", { name: "Uhuru Park" }, "Uhuru Park"],
    [
      "street part in order road, neighbourhood, suburb",
      { address: { suburb: "Kilimani", neighbourhood: "Yaya", state: "Nairobi" } },
      "Yaya, Nairobi",
    ],
    [
      "locality in order village, town, city, county, state",
      { address: { state: "S", county: "C", town: "T" } },
      "T",
    ],
    ["an address naming nothing falls back to the name", { address: {}, name: "Gate" }, "Gate"],
    ["nothing", { address: {}, name: "" }, null],
    ["an empty answer", {}, null],
  ])("%s", (_case, answer, expected) => {
    expect(placeName(answer)).toBe(expected);
  });
});

describe("place lookup chain", () => {
  let storage: Storage;
  type Fetch = (url: string, init: RequestInit) => Promise<Response>;
  let fetch: ReturnType<typeof vi.fn<Fetch>>;
  const answer = (body: unknown, status = 200) =>
    new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

  beforeEach(() => {
    vi.useFakeTimers();
    const items = new Map<string, string>();
    storage = {
      getItem: (key: string) => items.get(key) ?? null,
      setItem: (key: string, value: string) => void items.set(key, value),
      removeItem: (key: string) => void items.delete(key),
      clear: () => items.clear(),
      key: () => null,
      get length() {
        return items.size;
      },
    };
    fetch = vi.fn<Fetch>();
  });
  afterEach(() => vi.useRealTimers());

  const lookup = () =>
    createPlaceLookup({
      fetch,
      storage: () => storage,
      wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
      geocoderUrl: "http://geo.test/reverse",
    });

  it("sends two panels' lookups one after the other, 1100 ms apart", async () => {
    const sent: number[] = [];
    fetch.mockImplementation(async () => {
      sent.push(Date.now());
      return answer({ address: { road: "Road", city: "Town" } });
    });
    const find = lookup();
    const first = find(-1.28333, 36.81667);
    const second = find(0.5143, 35.2698);
    await vi.advanceTimersByTimeAsync(0);
    expect(fetch).toHaveBeenCalledTimes(1);
    await expect(first).resolves.toBe("Road, Town");
    await vi.advanceTimersByTimeAsync(LOOKUP_SPACING_MS - 1);
    expect(fetch).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(fetch).toHaveBeenCalledTimes(2);
    await expect(second).resolves.toBe("Road, Town");
    expect(sent[1] - sent[0]).toBeGreaterThanOrEqual(LOOKUP_SPACING_MS);

    const [url, init] = fetch.mock.calls[0];
    const query = new URL(url).searchParams;
    expect(url.startsWith("http://geo.test/reverse?")).toBe(true);
    expect(Object.fromEntries(query)).toEqual({
      format: "jsonv2",
      zoom: "16",
      lat: "-1.2833",
      lon: "36.8167",
    });
    expect(init.headers).toEqual({ Accept: "application/json" });
    expect(init).not.toHaveProperty("credentials");
  });

  it("shares one lookup for points that round alike and keeps the answer on the device", async () => {
    fetch.mockResolvedValue(answer({ address: { county: "Kisumu County" } }));
    const find = lookup();
    const both = Promise.all([find(-0.09171, 34.76801), find(-0.091712, 34.768049)]);
    await vi.runAllTimersAsync();
    await expect(both).resolves.toEqual(["Kisumu County", "Kisumu County"]);
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(placeKey(-0.09171, 34.76801)).toBe("-0.0917,34.7680");
    expect(storage.getItem(`${PLACE_KEY_PREFIX}-0.0917,34.7680`)).toBe("Kisumu County");

    // Another run of the console answers from the device at once.
    const later = lookup();
    await expect(later(-0.0917, 34.768)).resolves.toBe("Kisumu County");
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a failed request", () => Promise.reject(new TypeError("offline"))],
    ["a server error", () => Promise.resolve(answer({ error: "busy" }, 503))],
    ["an unreadable answer", () => Promise.resolve(new Response("<html>", { status: 200 }))],
    ["an answer naming no place", () => Promise.resolve(answer({ error: "Unable to geocode" }))],
  ])("remembers %s as no place and never asks again", async (_case, reply) => {
    fetch.mockImplementation(reply);
    const find = lookup();
    const found = find(1.5, 37.5);
    await vi.runAllTimersAsync();
    await expect(found).resolves.toBeNull();
    expect(storage.getItem(`${PLACE_KEY_PREFIX}1.5000,37.5000`)).toBe("");
    await expect(lookup()(1.5, 37.5)).resolves.toBeNull();
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it("still answers when the device storage refuses", async () => {
    storage.getItem = () => {
      throw new Error("denied");
    };
    storage.setItem = () => {
      throw new Error("full");
    };
    fetch.mockResolvedValue(answer({ name: "Gate" }));
    const find = lookup();
    const found = find(2, 38);
    await vi.runAllTimersAsync();
    await expect(found).resolves.toBe("Gate");
    await expect(find(2, 38)).resolves.toBe("Gate");
    expect(fetch).toHaveBeenCalledTimes(1);
  });
});
