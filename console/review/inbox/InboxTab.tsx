import type { ReactNode } from "react";
import { apiFetch } from "../../api";
import { ExportMenu, formatCount } from "../../shared";

/** What the inbox hands each of its tabs. */
export interface InboxTabProps {
  campaignId: string;
  /** Whether the user holds a capability (the export menu asks for "export"). */
  can: (capability: string) => boolean;
  /** Called after a decision, acknowledgement or resolution, so the inbox reads its counts again. */
  onChanged: () => void;
}

/** A choice of a tab's filter; the first option is usually the one that lets all through. */
export function FilterSelect<V extends string>({
  label,
  value,
  onChange,
  options,
}: {
  label: string;
  value: V;
  onChange: (value: V) => void;
  options: readonly { value: string; label: string }[];
}) {
  return (
    <select
      aria-label={label}
      value={value}
      onChange={(event) => onChange(event.target.value as V)}
      className="h-8 rounded-md border border-input bg-background px-2 text-sm"
    >
      {options.map((option) => (
        <option key={option.value} value={option.value}>
          {option.label}
        </option>
      ))}
    </select>
  );
}

/** A tab's export menu: its list as a CSV under the current filters, and a link to copy. */
export function FilteredCsvExport({
  can,
  ...download
}: {
  can: (capability: string) => boolean;
  label: string;
  hint: string;
  /** The export's address, filters included. */
  path: string;
  fileName: string;
}) {
  return (
    <ExportMenu
      entries={[{ kind: "download", ...download }, { kind: "copy-link" }]}
      fetchFile={(path) => apiFetch(path)}
      can={can}
      note="Current filters apply"
    />
  );
}

/** One summary figure above a tab's list, with an optional note below it. */
export function Tile({ label, value, note }: { label: string; value: number; note?: ReactNode }) {
  return (
    <div className="rounded-lg border border-border bg-card p-3">
      <p className="text-xs text-muted-foreground">{label}</p>
      <p className="font-mono text-xl font-semibold tabular-nums">{formatCount(value)}</p>
      {note && <p className="text-xs">{note}</p>}
    </div>
  );
}
