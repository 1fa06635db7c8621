// The console's bottom layer: the bridge to the native host, the build-time
// configuration and the on-device database. It imports nothing of the console.
export { config, type ConsoleConfig } from "./config";
export { HOST_EVENT, NO_HOST_MESSAGE, invoke, listen, openExternal, type HostEvent } from "./host";
export {
  LOCAL_STORE_NAME,
  LOCAL_STORE_VERSION,
  createLocalStoreOpener,
  type CachedResponse,
  type LocalStore,
  type LocalStoreResult,
  type LocalStoreSchema,
  type MutationRecord,
  type PhotoContentType,
  type QueuedPhoto,
  type QueuedSubmission,
  type ReviewDraft,
  type StoredPhoto,
  type SubmissionPayload,
  type SubmissionStatus,
  type TtlClass,
} from "./localStore";
