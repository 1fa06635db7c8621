import type { ReactNode } from "react";
import { ViewSwitcher, type ViewOption } from "./ViewSwitcher";

/**
 * A card holding one figure that can be seen in several views: its title and
 * description, the view switch at the right, and the chosen view below.
 */
export function ChartCard<V extends string>({
  titleId,
  title,
  description,
  views,
  view,
  onViewChange,
  viewLabel,
  children,
}: {
  titleId: string;
  title: string;
  description: ReactNode;
  views: readonly ViewOption<V>[];
  view: V;
  onViewChange: (view: V) => void;
  viewLabel: string;
  children: ReactNode;
}) {
  return (
    <section
      aria-labelledby={titleId}
      className="flex flex-col gap-3 rounded-lg border border-border bg-card p-4"
    >
      <div className="flex flex-wrap items-start justify-between gap-2">
        <div>
          <h2 id={titleId} className="text-sm font-semibold">
            {title}
          </h2>
          <p className="text-xs text-muted-foreground">{description}</p>
        </div>
        <ViewSwitcher views={views} value={view} onChange={onViewChange} label={viewLabel} />
      </div>
      {children}
    </section>
  );
}
