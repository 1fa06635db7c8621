import type { ReactNode } from "react";
import { formatCount } from "../../shared";

/** What the inbox hands each of its tabs. */
export interface InboxTabProps {
  campaignId: string;
  /** Whether the user holds a capability (the export menu asks for "export"). */
  can: (capability: string) => boolean;
  /** Called after a decision, acknowledgement or resolution, so the inbox reads its counts again. */
  onChanged: () => void;
}

export const filterSelectClass = "h-8 rounded-md border border-input bg-background px-2 text-sm";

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
