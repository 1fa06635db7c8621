import type { ReactNode } from "react";
import { cx } from "./classNames";

export interface TabStripOption<T extends string> {
  value: T;
  label: ReactNode;
  /** Shown in a small badge after the label when given. */
  count?: ReactNode;
}

/** A row of tabs that filters a list by status (the list itself is not a tab panel). */
export function TabStrip<T extends string>({
  label,
  options,
  value,
  onChange,
}: {
  label: string;
  options: readonly TabStripOption<T>[];
  value: T;
  onChange: (value: T) => void;
}) {
  return (
    <div
      role="tablist"
      aria-label={label}
      className="inline-flex w-fit flex-wrap rounded-md bg-tab-track p-0.5"
    >
      {options.map((option) => {
        const selected = option.value === value;
        return (
          <button
            key={option.value}
            type="button"
            role="tab"
            aria-selected={selected}
            onClick={() => onChange(option.value)}
            className={cx(
              "inline-flex cursor-pointer items-center gap-1.5 rounded-sm px-2.5 py-1 text-sm transition-colors",
              selected
                ? "bg-tab-pill text-foreground shadow-sm"
                : "text-muted-foreground hover:text-foreground",
            )}
          >
            {option.label}
            {option.count !== undefined && (
              <span className="rounded-sm bg-muted px-1 font-mono text-xs tabular-nums">
                {option.count}
              </span>
            )}
          </button>
        );
      })}
    </div>
  );
}
