// The pieces the review inbox's tabs and dialogs share: reading with a retry,
// failure texts, summary tiles and the modal dialog frame.
export { InboxDialog } from "./InboxDialog";
export { Tile, filterSelectClass, type InboxTabProps } from "./InboxTab";
export { failureText, useLoaded } from "./useLoaded";
