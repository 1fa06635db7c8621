// Storage of the submission outbox: queued submissions and their photos, in
// the on-device database or, when it cannot be used, in memory for the life
// of the page. Records go in and come out as copies.
import {
  createLocalStoreOpener,
  type LocalStore,
  type QueuedPhoto,
  type QueuedSubmission,
} from "../platform";

export interface OutboxStore {
  /** Every queued submission of all campaigns, in key order. */
  allItems(): Promise<QueuedSubmission[]>;
  getItem(clientId: string): Promise<QueuedSubmission | undefined>;
  putItem(item: QueuedSubmission): Promise<void>;
  deleteItem(clientId: string): Promise<void>;
  getPhoto(clientId: string): Promise<QueuedPhoto | undefined>;
  putPhoto(photo: QueuedPhoto): Promise<void>;
  deletePhoto(clientId: string): Promise<void>;
}

function copySubmission(item: QueuedSubmission): QueuedSubmission {
  return structuredClone(item);
}

/** Photo bytes are immutable, so a copy of the record may share its Blob. */
function copyPhoto(photo: QueuedPhoto): QueuedPhoto {
  return { ...photo };
}

export function createDatabaseOutboxStore(db: LocalStore): OutboxStore {
  return {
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
      const bytes = await photo.blob.arrayBuffer();
      await db.put("photos", {
        ...photo,
        blob: { bytes, type: photo.blob.type || photo.content_type },
      });
    },
    deletePhoto: (clientId) => db.delete("photos", clientId),
  };
}

export function createMemoryOutboxStore(): OutboxStore {
  const items = new Map<string, QueuedSubmission>();
  const photos = new Map<string, QueuedPhoto>();
  return {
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
