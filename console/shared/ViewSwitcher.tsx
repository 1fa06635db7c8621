import type { ComponentType } from "react";
import { cx } from "./classNames";

export interface ViewOption<V extends string> {
  value: V;
  label: string;
  Icon?: ComponentType<{ className?: string }>;
  /** A view that cannot be shown now; `reason` becomes its tooltip. */
  disabled?: boolean;
  reason?: string;
}

/** Segmented buttons choosing a panel's view; not drawn with fewer than two views. */
export function ViewSwitcher<V extends string>({
  views,
  value,
  onChange,
  label = "Chart view",
}: {
  views: readonly ViewOption<V>[];
  value: V;
  onChange: (view: V) => void;
  label?: string;
}) {
  if (views.length < 2) return null;
  return (
    <div role="group" aria-label={label} className="inline-flex rounded-md bg-tab-track p-0.5">
      {views.map(({ value: option, label: optionLabel, Icon, disabled, reason }) => {
        const active = option === value;
        return (
          <button
            key={option}
            type="button"
            aria-pressed={active}
            aria-disabled={disabled || undefined}
            title={disabled ? reason : undefined}
            onClick={() => !disabled && onChange(option)}
            className={cx(
              "inline-flex cursor-pointer items-center gap-1 rounded-sm px-2 py-1 text-xs transition-colors",
              active
                ? "bg-tab-pill text-foreground shadow-sm"
                : "text-muted-foreground hover:text-foreground",
              disabled && "cursor-not-allowed opacity-50 hover:text-muted-foreground",
            )}
          >
            {Icon && <Icon className="size-3.5" aria-hidden />}
            {optionLabel}
          </button>
        );
      })}
    </div>
  );
}
