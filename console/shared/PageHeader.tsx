import { RefreshCw } from "lucide-react";
import type { ReactNode } from "react";
import { Button } from "./Button";
import { cx } from "./classNames";
import { shortAge } from "./relativeAge";
import type { TimeInput } from "./relativeAge";
import { useNow } from "./useNow";

const AGE_TICK_MS = 30_000;

export interface PageHeaderProps {
  title: ReactNode;
  /** Drawn after the title, e.g. a badge. */
  titleSuffix?: ReactNode;
  description?: ReactNode;
  /** When the data on screen was fetched; shows "Updated <age>". */
  updatedAt?: TimeInput;
  /** The screen's own actions, before "Refresh". */
  actions?: ReactNode;
  onRefresh?: () => void;
  refreshing?: boolean;
}

function UpdatedAge({ at }: { at: TimeInput }) {
  const now = useNow(AGE_TICK_MS);
  return (
    <p aria-live="polite" className="text-xs text-muted-foreground">
      Updated {shortAge(at, now)}
    </p>
  );
}

export function PageHeader({
  title,
  titleSuffix,
  description,
  updatedAt,
  actions,
  onRefresh,
  refreshing = false,
}: PageHeaderProps) {
  const hasTime = updatedAt !== undefined && updatedAt !== null;
  return (
    <header className="flex flex-wrap items-start justify-between gap-4">
      <div className="flex min-w-0 flex-col gap-1">
        <div className="flex flex-wrap items-center gap-2">
          <h1 className="text-xl font-semibold tracking-tight">{title}</h1>
          {titleSuffix}
        </div>
        {description && <div className="text-sm text-muted-foreground">{description}</div>}
      </div>
      <div className="flex flex-wrap items-center gap-2">
        {hasTime && <UpdatedAge at={updatedAt} />}
        {actions}
        {onRefresh && (
          <Button variant="outline" size="sm" onClick={onRefresh} disabled={refreshing}>
            <RefreshCw className={cx("size-3.5", refreshing && "animate-spin")} aria-hidden />
            Refresh
          </Button>
        )}
      </div>
    </header>
  );
}
