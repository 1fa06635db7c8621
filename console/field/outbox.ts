// The submission outbox: result submissions captured on this device, with
// their photos, kept until the service has accepted them. Every write
// notifies the listeners before it completes.
import type { PhotoContentType, QueuedSubmission, SubmissionPayload } from "../platform";
import { getOutboxStore, type OutboxStore } from "./outboxStore";
import type { UploadedPhoto } from "./photoUpload";

export type OutboxListener = (items: QueuedSubmission[]) => void;

export interface PhotoBlobInput {
  blob: Blob;
  filename: string;
  contentType: string;
}

export interface EnqueueInput {
  clientID: string;
  campaignID: string;
  payload: SubmissionPayload;
  photo?: UploadedPhoto;
  photoBlob?: PhotoBlobInput;
  /** The signed-in account that captured it; only its session will send it. */
  ownerID?: string | null;
}

/** A patch of record fields; a field given as `undefined` is removed. */
export type SubmissionPatch = Partial<Omit<QueuedSubmission, "client_id" | "campaign_id">>;

export interface SubmissionOutbox {
  enqueueSubmission(input: EnqueueInput): Promise<QueuedSubmission>;
  updateQueuedSubmission(
    clientId: string,
    patch: SubmissionPatch,
  ): Promise<QueuedSubmission | undefined>;
  listQueuedSubmissions(campaignId?: string): Promise<QueuedSubmission[]>;
  removeQueuedSubmission(clientId: string): Promise<void>;
  subscribeOutbox(listener: OutboxListener): () => void;
  /** False when forms are kept in memory only and are lost when the console closes. */
  isPersistent(): Promise<boolean>;
  getPhoto: OutboxStore["getPhoto"];
  deletePhoto: OutboxStore["deletePhoto"];
}

const nowText = () => new Date().toISOString();

function byCreatedAt(items: QueuedSubmission[]): QueuedSubmission[] {
  // Array sort is stable: ties keep the store's order.
  return [...items].sort((a, b) =>
    a.created_at < b.created_at ? -1 : a.created_at > b.created_at ? 1 : 0,
  );
}

/**
 * A record left "uploading" or "syncing" by a console that stopped in the
 * middle of a run belongs to no run any more: it goes back to the status it
 * is sent from. The service accepts a submission once per client_id, so
 * sending it again is safe.
 */
export function recoveredStatus(item: QueuedSubmission): QueuedSubmission["status"] | null {
  if (item.status === "uploading") return item.photo_object_key ? "awaiting_sync" : "pending";
  if (item.status === "syncing") return item.photo_object_key ? "awaiting_sync" : "pending";
  return null;
}

async function recoverInterrupted(store: OutboxStore): Promise<OutboxStore> {
  try {
    for (const item of await store.allItems()) {
      const status = recoveredStatus(item);
      if (status) await store.putItem({ ...item, status, updated_at: nowText() });
    }
  } catch {
    // Recovery is best effort; the records stay as they are.
  }
  return store;
}

/** An outbox over the storage `open` yields; stuck records are recovered on first use. */
export function createSubmissionOutbox(
  open: () => Promise<OutboxStore> = getOutboxStore,
): SubmissionOutbox {
  let ready: Promise<OutboxStore> | null = null;
  const store = () => (ready ??= open().then(recoverInterrupted));
  const listeners = new Set<OutboxListener>();

  async function listAll(): Promise<QueuedSubmission[]> {
    return byCreatedAt(await (await store()).allItems());
  }

  async function notify(): Promise<void> {
    if (listeners.size === 0) return;
    let items: QueuedSubmission[];
    try {
      items = await listAll();
    } catch {
      return;
    }
    for (const listener of [...listeners]) {
      try {
        listener(items);
      } catch {
        // A failing listener does not stop the others.
      }
    }
  }

  return {
    async enqueueSubmission({ clientID, campaignID, payload, photo, photoBlob, ownerID }) {
      const db = await store();
      const stored = await db.getItem(clientID);
      const now = nowText();
      // A record that keeps a stored photo key without a new photo is ready to
      // sync: as "pending" it would wait for an upload that never comes.
      let status: QueuedSubmission["status"];
      if (stored && stored.status !== "failed") status = stored.status;
      else if (photoBlob) status = "pending";
      else if (photo || stored?.photo_object_key) status = "awaiting_sync";
      else status = "pending";
      const record: QueuedSubmission = {
        client_id: clientID,
        campaign_id: campaignID,
        payload,
        status,
        attempts: stored?.attempts ?? 0,
        created_at: stored?.created_at ?? now,
        updated_at: now,
      };
      const photoFields = {
        photo_object_key: photo?.object_key ?? stored?.photo_object_key,
        photo_public_url: photo?.public_url ?? stored?.photo_public_url,
        photo_content_type: photo?.content_type ?? stored?.photo_content_type,
        photo_size: photo?.file_size ?? stored?.photo_size,
      };
      const owner = ownerID ?? stored?.owner_id;
      if (owner) record.owner_id = owner;
      for (const [key, value] of Object.entries(photoFields)) {
        if (value !== undefined) (record as unknown as Record<string, unknown>)[key] = value;
      }
      if (photoBlob) {
        await db.putItemWithPhoto(record, {
          client_id: clientID,
          blob: photoBlob.blob,
          filename: photoBlob.filename,
          content_type: photoBlob.contentType as PhotoContentType,
          size: photoBlob.blob.size,
          created_at: now,
        });
      } else {
        await db.putItem(record);
      }
      await notify();
      return record;
    },

    async updateQueuedSubmission(clientId, patch) {
      const db = await store();
      const stored = await db.getItem(clientId);
      if (!stored) return undefined;
      const next: Record<string, unknown> = { ...stored };
      for (const [key, value] of Object.entries(patch)) {
        if (value === undefined) delete next[key];
        else next[key] = value;
      }
      next.client_id = stored.client_id;
      next.campaign_id = stored.campaign_id;
      next.updated_at = nowText();
      const record = next as unknown as QueuedSubmission;
      await db.putItem(record);
      await notify();
      return record;
    },

    async listQueuedSubmissions(campaignId) {
      const items = await listAll();
      return campaignId === undefined
        ? items
        : items.filter((item) => item.campaign_id === campaignId);
    },

    async removeQueuedSubmission(clientId) {
      const db = await store();
      await db.deleteItem(clientId);
      await db.deletePhoto(clientId);
      await notify();
    },

    subscribeOutbox(listener) {
      listeners.add(listener);
      queueMicrotask(() => {
        void notify();
      });
      return () => {
        listeners.delete(listener);
      };
    },

    isPersistent: async () => (await store()).persistent,
    getPhoto: async (clientId) => (await store()).getPhoto(clientId),
    deletePhoto: async (clientId) => (await store()).deletePhoto(clientId),
  };
}

/** The console's one outbox. */
export const outbox = createSubmissionOutbox();
