import { memo } from "react";
import type { ReactNode } from "react";
import { Link } from "react-router";
import { Button, cx } from "../../shared";
import type { ActionTone, ManagerAction } from "./actionQueue";
import { Card } from "./Card";

const toneDot: Record<ActionTone, string> = {
  critical: "bg-destructive",
  warning: "bg-warning",
  neutral: "bg-muted-foreground",
};
const toneText: Record<ActionTone, string> = {
  critical: "text-destructive",
  warning: "text-warning",
  neutral: "text-muted-foreground",
};

/** One action, redrawn only when its own fields change. */
const ActionRow = memo(function ActionRow({ tone, title, detail, metric, link }: ManagerAction) {
  return (
    <li>
      <Link
        to={link}
        className="flex items-start gap-3 rounded-md px-1 py-2.5 hover:bg-muted"
        data-tone={tone}
      >
        <span className={cx("mt-1.5 size-2 shrink-0 rounded-full", toneDot[tone])} aria-hidden />
        <span className="flex min-w-0 flex-1 flex-col">
          <span className="text-sm font-medium">{title}</span>
          {detail && <span className="text-xs text-muted-foreground">{detail}</span>}
        </span>
        <span className={cx("shrink-0 font-mono text-xs font-medium", toneText[tone])}>
          {metric}
        </span>
      </Link>
    </li>
  );
});

export function ActionQueuePanel({
  actions,
  emptyText,
  onOpenInsights,
  side,
}: {
  actions: readonly ManagerAction[];
  emptyText: string;
  onOpenInsights?: () => void;
  side?: ReactNode;
}) {
  const queue = (
    <Card
      label="Campaign manager action queue"
      caption="Needs Attention"
      title="Manager action queue"
      actions={<span className="text-xs text-muted-foreground">{actions.length} active</span>}
      className={side ? "lg:col-span-3" : undefined}
    >
      {actions.length === 0 ? (
        <p className="text-sm text-muted-foreground">{emptyText}</p>
      ) : (
        <ul className="flex flex-col divide-y divide-border">
          {actions.map((action) => (
            <ActionRow key={action.id} {...action} />
          ))}
        </ul>
      )}
      {onOpenInsights && (
        <div>
          <Button variant="link" onClick={onOpenInsights}>
            Open pattern insights
          </Button>
        </div>
      )}
    </Card>
  );
  if (!side) return queue;
  return (
    <div className="grid grid-cols-1 gap-3 lg:grid-cols-5">
      {queue}
      <div className="min-w-0 lg:col-span-2">{side}</div>
    </div>
  );
}
