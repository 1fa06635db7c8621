// The pieces the review inbox's tabs and dialogs share: reading with a retry,
// failure texts, summary tiles, the modal dialog frame and its parts.
export { DialogCloseButton, DialogError, InboxDialog } from "./InboxDialog";
export { FilterSelect, FilteredCsvExport, Tile, type InboxTabProps } from "./InboxTab";
export { NotesField } from "./NotesField";
export { failureText, useLoaded } from "./useLoaded";
