// The sync engine: uploads the outbox's waiting photos, sends its submissions
// in batches, records the service's verdict on each one and retries failures
// on a fixed back-off schedule. One run at a time in the whole console.
import { apiFetch, apiPath } from "../api";
import type { QueuedSubmission } from "../platform";
import { outbox as defaultOutbox, type SubmissionOutbox } from "./outbox";
import { uploadPhoto, type UploadedPhoto, type UploadPhotoOptions } from "./photoUpload";

export const BACKOFF_MS = [3000, 10000, 30000, 60000, 120000, 300000] as const;
export const BATCH_SIZE = 25;
export const SYNC_INTERVAL_MS = 60000;
export const PRUNE_AGE_MS = 3600000;
export const PRUNE_INTERVAL_MS = 300000;
export const SYNC_SESSION_PREFIX = "tv.tallyvane.syncSession.";

export type SyncPhase = "idle" | "offline" | "uploading" | "syncing" | "done" | "error";

export interface SyncRunResult {
  ran: boolean;
  uploaded: number;
  synced: number;
  failed: number;
  skipped: number;
  errors: string[];
  session_id?: string;
}

export interface SyncState {
  phase: SyncPhase;
  attemptedAt?: string;
  lastError?: string;
  result?: SyncRunResult;
}

export interface SyncBatchEntry {
  client_id: string;
  status: string;
  server_id?: unknown;
  sequence?: unknown;
  error?: string;
  retryable?: boolean;
}

export interface SyncBatchResponse {
  session_id: string;
  results: SyncBatchEntry[];
}

export type SyncListener = (state: SyncState) => void;

/** The recorded text of a failure value. */
export function messageOf(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  if (failure === undefined || failure === null) return "unknown error";
  return String(failure);
}

/** Whether a record's next automatic attempt is due at `now`. */
export function isDue(item: QueuedSubmission, now: number = Date.now()): boolean {
  if (!item.last_attempt_at) return true;
  const last = Date.parse(item.last_attempt_at);
  if (Number.isNaN(last)) return true;
  const wait = BACKOFF_MS[Math.min(Math.max(item.attempts, 0), BACKOFF_MS.length - 1)];
  return now - last >= wait;
}

export const needsPhotoUpload = (item: QueuedSubmission) =>
  (item.status === "pending" || item.status === "failed") && !item.photo_object_key;

export const readyToSync = (item: QueuedSubmission) =>
  (item.status === "awaiting_sync" || item.status === "failed") && Boolean(item.photo_object_key);

/** Whether `account` may send a record: its own, or one queued before owners were recorded. */
export const sendableBy = (item: QueuedSubmission, account: string | null) =>
  item.owner_id === undefined || item.owner_id === account;

/** Cuts records into batches of at most `size`, in order. */
export function toBatches<T>(items: T[], size: number = BATCH_SIZE): T[][] {
  const batches: T[][] = [];
  for (let start = 0; start < items.length; start += size)
    batches.push(items.slice(start, start + size));
  return batches;
}

/** The wire form of one queued submission in a sync batch. */
export function batchEntry(item: QueuedSubmission): Record<string, unknown> {
  const { payload } = item;
  const entry: Record<string, unknown> = {
    agent_id: payload.agent_id,
    station_id: payload.station_id,
  };
  if (payload.campaign_race_id) entry.campaign_race_id = payload.campaign_race_id;
  entry.form_data = payload.form_data;
  entry.photo_url = item.photo_public_url ?? item.photo_object_key ?? null;
  entry.gps_lat = payload.gps_lat ?? null;
  entry.gps_lng = payload.gps_lng ?? null;
  entry.client_id = item.client_id;
  entry.queued_at = payload.queued_at;
  return entry;
}

/** POST of one batch; fails with "sync batch failed (status): text" on a non-success answer. */
export async function sendSyncBatch(
  campaignId: string,
  items: QueuedSubmission[],
  sessionId: string | undefined,
): Promise<SyncBatchResponse> {
  const body: Record<string, unknown> = { submissions: items.map(batchEntry) };
  if (sessionId) body.session_id = sessionId;
  const answer = await apiFetch(apiPath`/api/tallyvane/campaigns/${campaignId}/submissions/sync`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  if (!answer.ok) {
    const text = await answer.text().then(
      (body) => body.slice(0, 200),
      () => "",
    );
    throw new Error(`sync batch failed (${answer.status}): ${text || answer.statusText}`);
  }
  const parsed = (await answer.json()) as SyncBatchResponse;
  if (!parsed || !Array.isArray(parsed.results))
    throw new Error("sync batch answer could not be read");
  return parsed;
}

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export function storedSyncSession(campaignId: string): string | undefined {
  try {
    return storage()?.getItem(SYNC_SESSION_PREFIX + campaignId) || undefined;
  } catch {
    return undefined;
  }
}

function storeSyncSession(campaignId: string, sessionId: string | undefined): void {
  try {
    const store = storage();
    if (!store) return;
    if (sessionId) store.setItem(SYNC_SESSION_PREFIX + campaignId, sessionId);
    else store.removeItem(SYNC_SESSION_PREFIX + campaignId);
  } catch {
    // Without local storage the session identifier is simply not kept.
  }
}

export interface SyncEngineDependencies {
  outbox: SubmissionOutbox;
  upload: (options: UploadPhotoOptions) => Promise<UploadedPhoto>;
  sendBatch: typeof sendSyncBatch;
  isOnline: () => boolean;
}

export interface SyncEngine {
  runSync(campaignId: string, options?: { force?: boolean }): Promise<SyncRunResult>;
  /** Runs the loop for one campaign, or, without one, for every campaign with forms to send. */
  startSyncLoop(campaignId?: string): () => void;
  /** The signed-in account whose forms may be sent (null: signed out or not known yet). */
  setAccount(accountId: string | null): void;
  getAccount(): string | null;
  pruneSynced(campaignId: string, maxAgeMs?: number): Promise<number>;
  getSyncState(): SyncState;
  subscribeSyncState(listener: SyncListener): () => void;
}

const emptyResult = (ran: boolean): SyncRunResult => ({
  ran,
  uploaded: 0,
  synced: 0,
  failed: 0,
  skipped: 0,
  errors: [],
});

const photoContentType = (stored: string) =>
  stored === "image/png" || stored === "image/webp" ? stored : "image/jpeg";

export function createSyncEngine(deps: SyncEngineDependencies): SyncEngine {
  const { outbox } = deps;
  let state: SyncState = { phase: "idle" };
  const listeners = new Set<SyncListener>();
  let running: Promise<SyncRunResult> | null = null;
  let account: string | null = null;

  function setState(change: Partial<SyncState>, clear: (keyof SyncState)[] = []) {
    const next: SyncState = { ...state, ...change };
    for (const key of clear) delete next[key];
    state = next;
    for (const listener of [...listeners]) {
      try {
        listener(state);
      } catch {
        // Listener failures are ignored.
      }
    }
  }

  async function uploadOne(item: QueuedSubmission): Promise<void> {
    const photo = await outbox.getPhoto(item.client_id);
    if (!photo) throw new Error("photo blob missing");
    await outbox.updateQueuedSubmission(item.client_id, { status: "uploading" });
    const contentType = photoContentType(photo.content_type);
    const uploaded = await deps.upload({
      campaignId: item.campaign_id,
      stationId: item.payload.station_id,
      prepared: {
        blob: photo.blob,
        contentType,
        originalBytes: photo.size,
        filename: photo.filename,
      },
    });
    if (!uploaded?.object_key) throw new Error("photo upload did not return an object key");
    await outbox.updateQueuedSubmission(item.client_id, {
      status: "awaiting_sync",
      photo_object_key: uploaded.object_key,
      photo_public_url: uploaded.public_url,
      photo_content_type: uploaded.content_type,
      photo_size: uploaded.file_size,
    });
    await outbox.deletePhoto(item.client_id);
  }

  async function applyResponse(
    batch: QueuedSubmission[],
    response: SyncBatchResponse,
    result: SyncRunResult,
  ): Promise<void> {
    const now = new Date().toISOString();
    const entries = new Map<string, SyncBatchEntry>();
    for (const entry of response.results) {
      if (entry && typeof entry.client_id === "string") entries.set(entry.client_id, entry);
    }
    for (const item of batch) {
      const entry = entries.get(item.client_id);
      const attempt = {
        attempts: item.attempts + 1,
        last_attempt_at: now,
        sync_session_id: response.session_id,
      };
      if (!entry) {
        result.failed += 1;
        await outbox.updateQueuedSubmission(item.client_id, {
          ...attempt,
          status: "failed",
          error: "no result for submission",
        });
      } else if (entry.status === "synced" || entry.status === "already_synced") {
        if (entry.status === "synced") result.synced += 1;
        else result.skipped += 1;
        await outbox.updateQueuedSubmission(item.client_id, {
          ...attempt,
          status: "synced",
          server_id: entry.server_id,
          sequence: entry.sequence,
          error: undefined,
        });
      } else {
        result.failed += 1;
        await outbox.updateQueuedSubmission(item.client_id, {
          ...attempt,
          status: entry.retryable === false ? "rejected" : "failed",
          error: entry.error || "unknown error",
        });
      }
    }
  }

  async function run(campaignId: string, force: boolean): Promise<SyncRunResult> {
    const startedAt = new Date().toISOString();
    const result = emptyResult(true);
    // The run sends with the session of the account signed in when it started; a
    // sign-out or another sign-in stops it before its next request.
    const runAccount = account;
    const sameAccount = () => account === runAccount;
    const own = (items: QueuedSubmission[]) => items.filter((item) => sendableBy(item, runAccount));
    setState({ phase: "uploading", attemptedAt: startedAt }, ["lastError"]);
    try {
      const waiting = own(await outbox.listQueuedSubmissions(campaignId)).filter(needsPhotoUpload);
      for (const item of waiting) {
        if (!sameAccount()) break;
        if (!force && !isDue(item)) {
          result.skipped += 1;
          continue;
        }
        try {
          await uploadOne(item);
          result.uploaded += 1;
        } catch (failure) {
          const message = messageOf(failure);
          result.failed += 1;
          result.errors.push(`${item.client_id.slice(0, 8)}: ${message}`);
          await outbox.updateQueuedSubmission(item.client_id, {
            status: "failed",
            attempts: item.attempts + 1,
            last_attempt_at: new Date().toISOString(),
            error: message,
          });
        }
      }

      setState({ phase: "syncing" });
      const now = Date.now();
      const ready = own(await outbox.listQueuedSubmissions(campaignId))
        .filter(readyToSync)
        .filter((item) => force || isDue(item, now));
      if (ready.length === 0 || !sameAccount()) {
        setState({ phase: "done", result });
        return result;
      }

      const sessionId =
        storedSyncSession(campaignId) ??
        ready.find((item) => item.sync_session_id)?.sync_session_id;
      for (const batch of toBatches(ready)) {
        if (!sameAccount()) break;
        for (const item of batch)
          await outbox.updateQueuedSubmission(item.client_id, { status: "syncing" });
        let response: SyncBatchResponse;
        try {
          response = await deps.sendBatch(campaignId, batch, sessionId);
        } catch (failure) {
          const message = messageOf(failure);
          const at = new Date().toISOString();
          result.failed += batch.length;
          result.errors.push(message);
          for (const item of batch) {
            await outbox.updateQueuedSubmission(item.client_id, {
              status: "failed",
              attempts: item.attempts + 1,
              last_attempt_at: at,
              error: message,
            });
          }
          continue;
        }
        result.session_id = response.session_id;
        storeSyncSession(campaignId, response.session_id);
        await applyResponse(batch, response, result);
      }
      setState({ phase: "done", result });
      return result;
    } catch (failure) {
      const message = messageOf(failure);
      result.errors.push(message);
      setState({ phase: "error", lastError: message, attemptedAt: startedAt, result });
      return result;
    }
  }

  function runSync(campaignId: string, { force = false } = {}): Promise<SyncRunResult> {
    if (running) return running;
    if (!force && !deps.isOnline()) {
      setState({ phase: "offline", attemptedAt: new Date().toISOString() });
      return Promise.resolve(emptyResult(false));
    }
    const current = run(campaignId, force).finally(() => {
      if (running === current) running = null;
    });
    running = current;
    return current;
  }

  /** One run for each campaign that has forms this account may send, one after another. */
  async function runEveryCampaign(): Promise<void> {
    let items: QueuedSubmission[];
    try {
      items = await outbox.listQueuedSubmissions();
    } catch {
      return;
    }
    const campaigns = new Set(
      items
        .filter((item) => sendableBy(item, account))
        .filter((item) => needsPhotoUpload(item) || readyToSync(item))
        .map((item) => item.campaign_id),
    );
    for (const campaignId of campaigns) {
      if (!deps.isOnline()) return;
      await runSync(campaignId);
    }
  }

  let everyCampaign: Promise<void> | null = null;

  function startSyncLoop(campaignId?: string): () => void {
    const trigger = () => {
      if (campaignId !== undefined) {
        void runSync(campaignId);
        return;
      }
      // Triggers while a pass over the campaigns is under way join it.
      everyCampaign ??= runEveryCampaign().finally(() => {
        everyCampaign = null;
      });
    };
    const onOnline = () => trigger();
    const onOffline = () => setState({ phase: "offline" });
    const onConnectionChange = () => (deps.isOnline() ? onOnline() : onOffline());
    window.addEventListener("online", onOnline);
    window.addEventListener("offline", onOffline);
    const connection = (navigator as Navigator & { connection?: EventTarget }).connection;
    connection?.addEventListener?.("change", onConnectionChange);
    const unsubscribe = outbox.subscribeOutbox(() => {
      if (deps.isOnline()) trigger();
    });
    const timer = setInterval(trigger, SYNC_INTERVAL_MS);
    trigger();
    return () => {
      window.removeEventListener("online", onOnline);
      window.removeEventListener("offline", onOffline);
      connection?.removeEventListener?.("change", onConnectionChange);
      unsubscribe();
      clearInterval(timer);
    };
  }

  async function pruneSynced(campaignId: string, maxAgeMs: number = PRUNE_AGE_MS): Promise<number> {
    const cutoff = Date.now() - maxAgeMs;
    let removed = 0;
    for (const item of await outbox.listQueuedSubmissions(campaignId)) {
      if (item.status !== "synced") continue;
      const updated = Date.parse(item.updated_at);
      if (Number.isNaN(updated) || updated <= cutoff) {
        await outbox.removeQueuedSubmission(item.client_id);
        removed += 1;
      }
    }
    return removed;
  }

  return {
    runSync,
    startSyncLoop,
    pruneSynced,
    getSyncState: () => state,
    setAccount(accountId) {
      if (account === accountId) return;
      account = accountId;
      // Views that show whose forms wait read the account again.
      setState({});
    },
    getAccount: () => account,
    subscribeSyncState(listener) {
      listeners.add(listener);
      try {
        listener(state);
      } catch {
        // Ignored like every listener failure.
      }
      return () => {
        listeners.delete(listener);
      };
    },
  };
}

const browserOnline = () => (typeof navigator === "undefined" ? true : navigator.onLine !== false);

/** The console's one sync engine over the console's outbox. */
export const syncEngine = createSyncEngine({
  outbox: defaultOutbox,
  upload: (options) => uploadPhoto(options),
  sendBatch: sendSyncBatch,
  isOnline: browserOnline,
});
