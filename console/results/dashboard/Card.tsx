import { memo } from "react";
import type { ReactNode } from "react";
import { cx } from "../../shared";

/** A dashboard card: caption over a title, optional actions at the right. */
export function Card({
  caption,
  title,
  actions,
  children,
  className,
  label,
  id,
}: {
  caption?: ReactNode;
  title?: ReactNode;
  actions?: ReactNode;
  children?: ReactNode;
  className?: string;
  label?: string;
  id?: string;
}) {
  return (
    <section
      id={id}
      aria-label={label}
      className={cx(
        "flex min-w-0 flex-col gap-3 rounded-lg border border-border bg-card p-4 text-card-foreground",
        className,
      )}
    >
      {(caption || title || actions) && (
        <div className="flex flex-wrap items-start justify-between gap-2">
          <div className="min-w-0">
            {caption && (
              <p className="font-mono text-[10px] tracking-wide text-muted-foreground uppercase">
                {caption}
              </p>
            )}
            {title && <h2 className="text-base font-semibold tracking-tight">{title}</h2>}
          </div>
          {actions && <div className="flex flex-wrap items-center gap-2">{actions}</div>}
        </div>
      )}
      {children}
    </section>
  );
}

// Memoised: a tile redraws only when its own figures change.
/** A key figure: label, large value, a line under it. */
export const Tile = memo(function Tile({
  label,
  value,
  suffix,
  note,
  noteClassName,
  children,
}: {
  label: string;
  value: ReactNode;
  suffix?: ReactNode;
  note?: ReactNode;
  noteClassName?: string;
  children?: ReactNode;
}) {
  return (
    <div className="flex min-w-0 flex-col gap-1 rounded-lg border border-border bg-card p-4">
      <p className="text-xs font-medium text-muted-foreground">{label}</p>
      <p className="font-mono text-2xl font-semibold tabular-nums">
        {value}
        {suffix && <span className="text-base font-normal text-muted-foreground">{suffix}</span>}
      </p>
      {note && <p className={cx("text-xs", noteClassName ?? "text-muted-foreground")}>{note}</p>}
      {children}
    </div>
  );
});
