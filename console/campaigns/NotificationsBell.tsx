import * as Popover from "@radix-ui/react-popover";
import { Bell } from "lucide-react";
import { useState } from "react";
import { Button, shortAge } from "../shared";
import { badgeText } from "./navigation";
import { notificationTypeLabel, type NotificationsState } from "./notifications";
import { WithTooltip } from "./WithTooltip";

export function NotificationsBell({ state }: { state: NotificationsState }) {
  const [open, setOpen] = useState(false);
  const { count, items, error } = state;
  return (
    <Popover.Root
      open={open}
      onOpenChange={(next) => {
        setOpen(next);
        if (next) state.refreshList();
      }}
    >
      {/* The count badge sits beside the button, not in it: the button's name carries the count. */}
      <WithTooltip label="Notifications" hidden={open}>
        <span className="relative inline-flex">
          <Popover.Trigger asChild>
            <Button
              variant="ghost"
              size="icon"
              data-testid="notifications-bell"
              aria-label={count > 0 ? `Notifications (${count} new)` : "Notifications"}
              title="Notifications"
            >
              <Bell className="size-4" aria-hidden />
            </Button>
          </Popover.Trigger>
          {count > 0 && (
            <span
              data-testid="notifications-badge"
              aria-hidden
              className="pointer-events-none absolute -top-0.5 -right-0.5 flex h-4 min-w-4 items-center justify-center rounded-full bg-destructive px-1 font-mono text-[10px] leading-none text-destructive-foreground"
            >
              {badgeText(count, 9)}
            </span>
          )}
        </span>
      </WithTooltip>
      <Popover.Portal>
        <Popover.Content
          align="end"
          sideOffset={6}
          className="z-50 flex w-80 flex-col rounded-lg border border-border bg-popover text-popover-foreground shadow-lg"
        >
          <div className="flex items-center justify-between border-b border-border px-3 py-2">
            <h2 className="text-sm font-semibold">Notifications</h2>
            <Button
              variant="link"
              className="text-xs"
              disabled={count === 0}
              onClick={state.markAllSeen}
            >
              Mark all seen
            </Button>
          </div>
          <div className="max-h-96 overflow-y-auto">
            {items === null ? (
              <p className="p-4 text-sm text-muted-foreground">Loading...</p>
            ) : error !== null ? (
              <p role="alert" className="p-4 text-sm text-destructive">
                Could not load notifications. Try again shortly.
              </p>
            ) : items.length === 0 ? (
              <p className="p-4 text-sm text-muted-foreground">
                No notifications yet. Broadcasts and conflict alerts for this campaign appear here.
              </p>
            ) : (
              <ul className="divide-y divide-border">
                {items.map((item) => (
                  <li
                    key={item.id}
                    data-testid="notification-item"
                    className="flex flex-col gap-0.5 px-3 py-2"
                  >
                    <span className="flex items-baseline gap-2">
                      <span className="min-w-0 flex-1 truncate text-sm font-medium">
                        {item.title}
                      </span>
                      <span className="font-mono text-[10px] tracking-wide text-muted-foreground uppercase">
                        {notificationTypeLabel(item.type)}
                      </span>
                    </span>
                    {item.body && (
                      <span className="line-clamp-2 text-xs text-muted-foreground">
                        {item.body}
                      </span>
                    )}
                    <span className="text-[11px] text-muted-foreground">
                      {shortAge(item.created_at)}
                    </span>
                  </li>
                ))}
              </ul>
            )}
          </div>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
