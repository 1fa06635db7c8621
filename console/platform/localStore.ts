// The on-device database. Three independent users open it (the response
// cache, the outbox store and the local data purge); each keeps its own
// connection for the life of the page and falls back to its own in-memory
// substitute when the database cannot be used.
import { openDB, type DBSchema, type IDBPDatabase } from "idb";

export const LOCAL_STORE_NAME = "tallyvane-tallyvane";
export const LOCAL_STORE_VERSION = 3;

export type TtlClass = "reference" | "working" | "live";

/** One saved GET answer of the response cache. */
export interface CachedResponse {
  key: string;
  status: number;
  body: string;
  /** Milliseconds since the Unix epoch. */
  cached_at: number;
  ttl_class: TtlClass;
  /** The signed-in session the answer was fetched for; only that session is served it. */
  owner?: string | null;
}

export type SubmissionStatus =
  "pending" | "uploading" | "awaiting_sync" | "syncing" | "synced" | "failed" | "rejected";

export interface SubmissionPayload {
  agent_id: string;
  agent_name?: string;
  station_id: number;
  station_name?: string;
  station_code?: string;
  campaign_race_id?: string;
  /** Votes per candidate key; "rejected" holds the rejected ballots when entered. */
  form_data: Record<string, number>;
  gps_lat: number | null;
  gps_lng: number | null;
  queued_at: string;
}

export interface QueuedSubmission {
  client_id: string;
  campaign_id: string;
  payload: SubmissionPayload;
  status: SubmissionStatus;
  photo_object_key?: string;
  photo_public_url?: string;
  photo_content_type?: string;
  photo_size?: number;
  attempts: number;
  created_at: string;
  updated_at: string;
  last_attempt_at?: string;
  error?: string;
  server_id?: unknown;
  sequence?: unknown;
  sync_session_id?: string;
  /**
   * The account that captured the submission: only that account's session
   * sends it. Absent on records queued before accounts were recorded; any
   * signed-in account sends those.
   */
  owner_id?: string;
}

export type PhotoContentType = "image/jpeg" | "image/png" | "image/webp";

export interface QueuedPhoto {
  client_id: string;
  blob: Blob;
  filename: string;
  content_type: PhotoContentType;
  size: number;
  created_at: string;
}

/**
 * How a photo is held in the database: its bytes as one ArrayBuffer with the
 * content type beside it. Older WebKit releases refuse Blob values in
 * IndexedDB; plain bytes are stored everywhere.
 */
export interface StoredPhoto extends Omit<QueuedPhoto, "blob"> {
  blob: { bytes: ArrayBuffer; type: string };
}

/** Offline change records; the console only reads these two fields and empties the store. */
export interface MutationRecord {
  client_id: string;
  campaign_id: string;
  status: string;
}

export interface ReviewDraft {
  submission_id: string;
}

export interface LocalStoreSchema extends DBSchema {
  submissions: { key: string; value: QueuedSubmission };
  photos: { key: string; value: StoredPhoto };
  api_cache: { key: string; value: CachedResponse };
  mutations: { key: string; value: MutationRecord };
  review_drafts: { key: string; value: ReviewDraft };
}

export type LocalStore = IDBPDatabase<LocalStoreSchema>;
export type LocalStoreResult = LocalStore | "unavailable";

/** The five stores in creation order, with their in-line key paths. */
const STORES = [
  ["submissions", "client_id"],
  ["photos", "client_id"],
  ["api_cache", "key"],
  ["mutations", "client_id"],
  ["review_drafts", "submission_id"],
] as const;

/**
 * One attempt to open the database at the current version. Missing stores are
 * added; existing stores and their records are never touched. A stored
 * version above ours, any error (also one thrown by the open call itself), or
 * an upgrade blocked by another open connection gives "unavailable" at once.
 */
async function attemptOpen(): Promise<LocalStoreResult> {
  if (typeof indexedDB === "undefined" || indexedDB === null) return "unavailable";
  let blocked = false;
  let settle: (result: LocalStoreResult) => void = () => undefined;
  const onBlocked = new Promise<LocalStoreResult>((resolve) => {
    settle = resolve;
  });
  let request: Promise<IDBPDatabase<LocalStoreSchema>>;
  try {
    // open() itself may throw (private browsing, a profile that forbids storage).
    request = openDB<LocalStoreSchema>(LOCAL_STORE_NAME, LOCAL_STORE_VERSION, {
      upgrade(db) {
        for (const [name, keyPath] of STORES) {
          if (!db.objectStoreNames.contains(name)) db.createObjectStore(name, { keyPath });
        }
      },
      blocked() {
        blocked = true;
        settle("unavailable");
      },
    });
  } catch {
    return "unavailable";
  }
  const opening = request.then(
    (db): LocalStoreResult => {
      // A blocked request that proceeds later is no longer wanted.
      if (blocked) {
        db.close();
        return "unavailable";
      }
      return db;
    },
    (): LocalStoreResult => "unavailable",
  );
  try {
    return await Promise.race([opening, onBlocked]);
  } catch {
    return "unavailable";
  }
}

/**
 * Gives one user of the database its own opener: the first call starts the
 * attempt, concurrent callers share it, and the result (connection or
 * "unavailable") is remembered for the rest of the page life.
 */
export function createLocalStoreOpener(): () => Promise<LocalStoreResult> {
  let attempt: Promise<LocalStoreResult> | null = null;
  return () => {
    attempt ??= attemptOpen();
    return attempt;
  };
}
