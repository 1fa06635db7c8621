import { Button, formatCount } from "../shared";

export function SaveBar({
  selectionSize,
  agentName,
  saving,
  onSave,
}: {
  selectionSize: number;
  agentName: string | undefined;
  saving: boolean;
  onSave: () => void;
}) {
  return (
    <div
      data-testid="stations-save-bar"
      className="sticky bottom-0 z-10 flex items-center gap-3 border-t border-border bg-card/95 px-4 py-3 text-card-foreground shadow-[0_-4px_12px_rgb(0_0_0/0.06)] backdrop-blur"
    >
      <p className="min-w-0 flex-1 truncate text-sm">
        <span className="font-semibold tabular-nums">{formatCount(selectionSize)}</span> stations
        for <span className="font-medium">{agentName || "agent"}</span>
      </p>
      <Button onClick={onSave} disabled={saving}>
        {saving ? "Saving..." : "Save assignment"}
      </Button>
    </div>
  );
}
