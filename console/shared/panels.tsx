import { CircleAlert } from "lucide-react";
import type { ReactNode } from "react";
import { Button } from "./Button";
import { cx } from "./classNames";

export const DEFAULT_ERROR_MESSAGE = "Something went wrong loading this view.";

/** A load failure shown in place of the view, with "Try again" when the screen offers it. */
export function ErrorPanel({
  title = "Could not load data",
  message = DEFAULT_ERROR_MESSAGE,
  onRetry,
  className,
}: {
  /** The panel's heading; screens that name what failed give their own. */
  title?: string;
  message?: string;
  onRetry?: () => void;
  className?: string;
}) {
  return (
    <div
      role="alert"
      className={cx(
        "flex flex-col items-start gap-2 rounded-lg border border-destructive/40 bg-destructive/5 p-4",
        className,
      )}
    >
      <div className="flex items-center gap-2 text-sm font-semibold text-destructive">
        <CircleAlert className="size-4" aria-hidden />
        {title}
      </div>
      <p className="text-sm text-foreground">{message}</p>
      {onRetry && (
        <Button variant="outline" size="sm" onClick={onRetry}>
          Try again
        </Button>
      )}
    </div>
  );
}

/** A centred muted message for a view with nothing to show, with an optional action. */
export function EmptyPanel({
  children,
  action,
  className,
}: {
  children: ReactNode;
  action?: ReactNode;
  className?: string;
}) {
  return (
    <div
      className={cx(
        "flex flex-col items-center justify-center gap-3 rounded-lg border border-dashed border-border p-8 text-center text-sm text-muted-foreground",
        className,
      )}
    >
      <div>{children}</div>
      {action}
    </div>
  );
}
