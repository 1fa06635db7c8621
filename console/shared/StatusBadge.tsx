import type { ReactNode } from "react";
import { cx } from "./classNames";

export type StatusTone =
  "success" | "warning" | "error" | "info" | "pending" | "accent" | "neutral";

const toneClasses: Record<StatusTone, { badge: string; dot: string }> = {
  success: { badge: "bg-success-soft text-success-soft-foreground", dot: "bg-success" },
  warning: { badge: "bg-warning-soft text-warning-soft-foreground", dot: "bg-warning" },
  error: {
    badge: "bg-[color-mix(in_srgb,var(--destructive)_12%,transparent)] text-destructive",
    dot: "bg-destructive",
  },
  info: { badge: "bg-info-soft text-info-soft-foreground", dot: "bg-info" },
  pending: { badge: "bg-muted text-muted-foreground", dot: "bg-muted-foreground" },
  accent: { badge: "bg-accent-soft text-accent-soft-foreground", dot: "bg-accent" },
  neutral: { badge: "bg-secondary text-secondary-foreground", dot: "bg-secondary-foreground/60" },
};

/** Small upper-case mono label with a coloured dot. */
export function StatusBadge({
  tone,
  children,
  className,
}: {
  tone: StatusTone;
  children: ReactNode;
  className?: string;
}) {
  const colours = toneClasses[tone];
  return (
    <span
      data-tone={tone}
      className={cx(
        "inline-flex items-center gap-1.5 rounded-sm px-1.5 py-0.5 font-mono text-[10px] font-medium tracking-wide whitespace-nowrap uppercase",
        colours.badge,
        className,
      )}
    >
      <span className={cx("size-1.5 shrink-0 rounded-full", colours.dot)} aria-hidden />
      {children}
    </span>
  );
}
