import { cx } from "../shared";
import { isCentreSelected } from "./assignmentEditing";
import type { CentreGroup } from "./assignmentEditing";

export function CentreChips({
  chips,
  selection,
  centreWord,
  onToggle,
}: {
  chips: readonly CentreGroup[];
  selection: ReadonlySet<number>;
  centreWord: string;
  onToggle: (group: CentreGroup) => void;
}) {
  if (chips.length === 0) return null;
  return (
    <div className="flex flex-col gap-1">
      <p className="text-xs font-medium text-muted-foreground">Assign whole {centreWord}</p>
      <div className="flex max-h-24 flex-wrap gap-1.5 overflow-y-auto">
        {chips.map((group) => {
          const pressed = isCentreSelected(group, selection);
          return (
            <button
              key={group.centreId}
              type="button"
              aria-pressed={pressed}
              onClick={() => onToggle(group)}
              className={cx(
                "rounded-full border px-2.5 py-0.5 text-xs whitespace-nowrap",
                pressed
                  ? "border-accent bg-accent-soft text-accent-soft-foreground"
                  : "border-border bg-card hover:bg-muted",
              )}
            >
              {group.name} · {group.stationIds.length}
            </button>
          );
        })}
      </div>
    </div>
  );
}
