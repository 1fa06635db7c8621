// Storage of the submission outbox: queued submissions and their photos, in
// the on-device database or, when it cannot be used, in memory for the life
// of the page. Records go in and come out as copies.
import {
  createLocalStoreOpener,
  type LocalStore,
  type QueuedPhoto,
  type QueuedSubmission,
  type StoredPhoto,
} from "../platform";

export interface OutboxStore {
  /** Every queued submission of all campaigns, in key order. */
  allItems(): Promise<QueuedSubmission[]>;
  getItem(clientId: string): Promise<QueuedSubmission | undefined>;
  putItem(item: QueuedSubmission): Promise<void>;
  deleteItem(clientId: string): Promise<void>;
  getPhoto(clientId: string): Promise<QueuedPhoto | undefined>;
  putPhoto(photo: QueuedPhoto): Promise<void>;
  /** Writes a record and its photo together: both are stored, or neither. */
  putItemWithPhoto(item: QueuedSubmission, photo: QueuedPhoto): Promise<void>;
  deletePhoto(clientId: string): Promise<void>;
  /** False when records live in memory only and vanish when the console closes. */
  readonly persistent: boolean;
}

function copySubmission(item: QueuedSubmission): QueuedSubmission {
  return structuredClone(item);
}

/** Photo bytes are immutable, so a copy of the record may share its Blob. */
function copyPhoto(photo: QueuedPhoto): QueuedPhoto {
  return { ...photo };
}

/** The stored form of a photo; its bytes are read before any transaction starts. */
async function storedPhoto(photo: QueuedPhoto): Promise<StoredPhoto> {
  const bytes = await photo.blob.arrayBuffer();
  return { ...photo, blob: { bytes, type: photo.blob.type || photo.content_type } };
}

export function createDatabaseOutboxStore(db: LocalStore): OutboxStore {
  return {
    persistent: true,
    allItems: () => db.getAll("submissions"),
    getItem: (clientId) => db.get("submissions", clientId),
    putItem: async (item) => {
      await db.put("submissions", item);
    },
    deleteItem: (clientId) => db.delete("submissions", clientId),
    async getPhoto(clientId) {
      const stored = await db.get("photos", clientId);
      if (!stored) return undefined;
      return { ...stored, blob: new Blob([stored.blob.bytes], { type: stored.blob.type }) };
    },
    async putPhoto(photo) {
      // Read the bytes before the transaction starts: it must not wait on anything else.
      await db.put("photos", await storedPhoto(photo));
    },
    async putItemWithPhoto(item, photo) {
      const stored = await storedPhoto(photo);
      const tx = db.transaction(["submissions", "photos"], "readwrite");
      // A failed put (a full disk) aborts the transaction: the record is not left without its photo.
      const pending: Promise<unknown>[] = [tx.done];
      try {
        pending.push(tx.objectStore("submissions").put(item));
        pending.push(tx.objectStore("photos").put(stored));
        await Promise.all(pending);
      } catch (failure) {
        for (const request of pending) request.catch(() => undefined);
        try {
          tx.abort();
        } catch {
          // Already aborted by the failed request.
        }
        throw failure;
      }
    },
    deletePhoto: (clientId) => db.delete("photos", clientId),
  };
}

export function createMemoryOutboxStore(): OutboxStore {
  const items = new Map<string, QueuedSubmission>();
  const photos = new Map<string, QueuedPhoto>();
  return {
    persistent: false,
    allItems: async () =>
      [...items.keys()]
        .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
        .map((key) => copySubmission(items.get(key) as QueuedSubmission)),
    getItem: async (clientId) => {
      const item = items.get(clientId);
      return item && copySubmission(item);
    },
    putItem: async (item) => {
      items.set(item.client_id, copySubmission(item));
    },
    deleteItem: async (clientId) => {
      items.delete(clientId);
    },
    getPhoto: async (clientId) => {
      const photo = photos.get(clientId);
      return photo && copyPhoto(photo);
    },
    putPhoto: async (photo) => {
      photos.set(photo.client_id, copyPhoto(photo));
    },
    putItemWithPhoto: async (item, photo) => {
      const record = copySubmission(item);
      photos.set(photo.client_id, copyPhoto(photo));
      items.set(record.client_id, record);
    },
    deletePhoto: async (clientId) => {
      photos.delete(clientId);
    },
  };
}

const openStore = createLocalStoreOpener();
let chosen: Promise<OutboxStore> | null = null;

/** The outbox storage of this page life: the database when it opens, else memory. */
export function getOutboxStore(): Promise<OutboxStore> {
  chosen ??= openStore().then((db) =>
    db === "unavailable" ? createMemoryOutboxStore() : createDatabaseOutboxStore(db),
  );
  return chosen;
}
