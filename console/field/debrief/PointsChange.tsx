import { ArrowDown, ArrowUp } from "lucide-react";
import { cx } from "../../shared";
import { pointsDisplay } from "./debriefReport";

/** A change in points: "-" without one, an up arrow in green, a down arrow in amber. */
export function PointsChange({
  delta,
  className,
}: {
  delta: number | null | undefined;
  className?: string;
}) {
  const { direction, text } = pointsDisplay(delta);
  if (!direction) return <span className={cx("text-muted-foreground", className)}>-</span>;
  const Arrow = direction === "up" ? ArrowUp : ArrowDown;
  return (
    <span
      data-direction={direction}
      className={cx(
        "inline-flex items-center gap-0.5 font-mono whitespace-nowrap tabular-nums",
        direction === "up" ? "text-success" : "text-warning",
        className,
      )}
    >
      <Arrow className="size-3" aria-label={direction === "up" ? "up" : "down"} />
      {text}
    </span>
  );
}
