// Copies of successful GET answers, handed back only when a request cannot
// reach the server. Lives in the "api_cache" store of the on-device database,
// or in memory when the database cannot be used. No failure of the cache
// ever reaches a caller.
import {
  createLocalStoreOpener,
  type CachedResponse,
  type LocalStore,
  type TtlClass,
} from "../platform";
import { cacheKey, cacheScope, classifyRequest, isFresh } from "./cacheRules";
import { isDemoCampaign } from "./demo";
import { sessionOwner } from "./session";

export const SWEEP_INTERVAL_MS = 600_000;

export interface CacheStatus {
  cachedAt: number;
  ttlClass: TtlClass;
  fresh: boolean;
}

const openStore = createLocalStoreOpener();
const memory = new Map<string, CachedResponse>();
const closedCampaigns = new Set<string>();
/** Advances at every clear, so that a save still in flight from before it is dropped. */
let clearCount = 0;

/**
 * What a request notes when it starts, so that its answer is saved only if
 * nothing was cleared meanwhile and the same session is still signed in.
 */
export interface SaveTicket {
  clears: number;
  owner: string | null;
}

/** The count of clears so far; a request takes it before anything else. */
export function clearsSoFar(): number {
  return clearCount;
}
let lastSweepStartedAt = 0;
let sweepRunning = false;

async function database(): Promise<LocalStore | null> {
  const result = await openStore();
  return result === "unavailable" ? null : result;
}

/**
 * The database's entry, else the memory substitute's: memory also holds the
 * answers whose one database write failed, and those must still be served.
 */
async function readEntry(key: string): Promise<CachedResponse | undefined> {
  const owner = sessionOwner();
  const db = await database();
  if (db) {
    try {
      const stored = await db.get("api_cache", key);
      if (stored) return servable(stored, owner);
    } catch {
      // fall through to the memory substitute for this one read
    }
  }
  const entry = memory.get(key);
  return entry && servable({ ...entry }, owner);
}

/** Another session's answer (or one saved before answers had owners) counts as missing. */
function servable(entry: CachedResponse, owner: string | null): CachedResponse | undefined {
  return entry.owner === owner && sessionOwner() === owner ? entry : undefined;
}

/**
 * Writes unless a clear has happened or the signed-in session has changed
 * since the request started (checked after the last wait before writing).
 */
async function writeEntry(entry: CachedResponse, ticket: SaveTicket): Promise<void> {
  const db = await database();
  if (clearCount !== ticket.clears || sessionOwner() !== ticket.owner) return;
  if (db) {
    try {
      await db.put("api_cache", entry);
      return;
    } catch {
      // fall through to the memory substitute for this one write
    }
  }
  memory.set(entry.key, { ...entry });
}

async function sweep(now: number): Promise<number> {
  let deleted = 0;
  for (const [key, entry] of memory) {
    if (!isFresh(entry.cached_at, entry.ttl_class, now)) {
      memory.delete(key);
      deleted += 1;
    }
  }
  const db = await database();
  if (!db) return deleted;
  try {
    const tx = db.transaction("api_cache", "readwrite");
    const records = await tx.store.getAll();
    const stale = records.filter((record) => !isFresh(record.cached_at, record.ttl_class, now));
    await Promise.all(stale.map((record) => tx.store.delete(record.key)));
    await tx.done;
    deleted += stale.length;
  } catch {
    // a failed sweep leaves stale entries for the next one; they are never served
  }
  return deleted;
}

/** Starts a background sweep unless one is running or one started less than ten minutes ago. */
function sweepIfDue(): void {
  const now = Date.now();
  if (sweepRunning) return;
  if (lastSweepStartedAt !== 0 && now - lastSweepStartedAt < SWEEP_INTERVAL_MS) return;
  lastSweepStartedAt = now;
  sweepRunning = true;
  void sweep(now).finally(() => {
    sweepRunning = false;
  });
}

/**
 * Keeps a copy of a successful answer to a cacheable read for the session
 * that asked. The body copy is taken at once, so the caller may read the
 * answer while the save runs. `ticket` is what the request noted when it
 * started (by default: now).
 */
export function saveAnswer(
  method: string,
  path: string,
  answer: Response,
  ticket: SaveTicket = { clears: clearCount, owner: sessionOwner() },
): Promise<void> {
  const ttlClass = classifyRequest(method, path);
  if (!ttlClass || answer.status < 200 || answer.status > 299) return Promise.resolve();
  sweepIfDue();
  if (closedCampaigns.has(cacheScope(path))) return Promise.resolve();
  let copy: Response;
  try {
    copy = answer.clone();
  } catch {
    return Promise.resolve();
  }
  const status = answer.status;
  return (async () => {
    try {
      const body = await copy.text();
      // A clear, a sign-out or a closed campaign since the request started drops this save.
      await writeEntry(
        {
          key: cacheKey(method, path),
          status,
          body,
          cached_at: Date.now(),
          ttl_class: ttlClass,
          owner: ticket.owner,
        },
        ticket,
      );
    } catch {
      // saving is best effort
    }
  })();
}

/** A fresh saved answer shaped like a server answer, or null. */
export async function offlineCopy(method: string, path: string): Promise<Response | null> {
  const ttlClass = classifyRequest(method, path);
  if (!ttlClass) return null;
  sweepIfDue();
  const entry = await readEntry(cacheKey(method, path));
  if (!entry || !isFresh(entry.cached_at, ttlClass, Date.now())) return null;
  return new Response(entry.body, {
    status: entry.status,
    headers: {
      "Content-Type": "application/json",
      "x-tv-cache": "hit",
      "x-tv-cached-at": new Date(entry.cached_at).toISOString(),
      "x-tv-cache-class": entry.ttl_class,
    },
  });
}

/** Whether a path has a saved copy, when it was saved and whether it is still fresh. */
export async function cacheStatus(path: string, method = "GET"): Promise<CacheStatus | null> {
  const ttlClass = classifyRequest(method, path);
  if (!ttlClass) return null;
  const entry = await readEntry(cacheKey(method, path));
  if (!entry) return null;
  return {
    cachedAt: entry.cached_at,
    ttlClass: entry.ttl_class,
    fresh: isFresh(entry.cached_at, ttlClass, Date.now()),
  };
}

/** Deletes every entry, or every entry of one campaign. Never fails. */
export async function clearCachedResponses(campaignId?: string): Promise<void> {
  const prefix = campaignId === undefined ? null : `${campaignId}|`;
  clearCount += 1;
  for (const key of [...memory.keys()]) {
    if (prefix === null || key.startsWith(prefix)) memory.delete(key);
  }
  try {
    const db = await database();
    if (!db) return;
    const tx = db.transaction("api_cache", "readwrite");
    if (prefix === null) {
      await tx.store.clear();
    } else {
      for (const key of await tx.store.getAllKeys()) {
        if (typeof key === "string" && key.startsWith(prefix)) await tx.store.delete(key);
      }
    }
    await tx.done;
  } catch {
    // clearing is best effort
  }
}

/** Forgets a closed campaign and keeps it out of the cache for the rest of the page life. */
export async function purgeCampaign(campaignId: string): Promise<void> {
  if (!campaignId || closedCampaigns.has(campaignId)) return;
  closedCampaigns.add(campaignId);
  await clearCachedResponses(campaignId);
}

/** The reference reads that warm the cache when a campaign is opened. */
export function warmUpPaths(campaignId: string): string[] {
  if (isDemoCampaign(campaignId)) return [];
  const base = `/api/tallyvane/campaigns/${encodeURIComponent(campaignId)}`;
  return [
    `${base}/stations`,
    `${base}/races`,
    `${base}/agents`,
    `${base}/assignments`,
    `${base}/guides/polling_agent`,
    `${base}/me`,
  ];
}
