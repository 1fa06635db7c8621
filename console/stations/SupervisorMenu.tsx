import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { ChevronDown } from "lucide-react";
import { cx } from "../shared";
import type { SupervisorAction } from "./records";

const itemClass =
  "flex cursor-pointer select-none items-center rounded-sm px-2 py-1.5 text-sm outline-none data-[highlighted]:bg-muted data-[disabled]:pointer-events-none data-[disabled]:opacity-50";

export function SupervisorMenu({
  stationName,
  busy,
  onAction,
}: {
  stationName: string;
  busy: boolean;
  onAction: (action: SupervisorAction) => void;
}) {
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger
        aria-label={`Resolve ${stationName}`}
        className="mt-1 inline-flex h-6 items-center gap-1 rounded-md border border-border bg-card px-2 text-xs hover:bg-muted"
      >
        Resolve
        <ChevronDown className="size-3" aria-hidden />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          align="end"
          sideOffset={4}
          className="z-50 min-w-44 rounded-md border border-border bg-popover p-1 text-popover-foreground shadow-md"
        >
          <DropdownMenu.Item
            disabled={busy}
            className={itemClass}
            onSelect={() => onAction("request_reupload")}
          >
            Re-prompt agent
          </DropdownMenu.Item>
          <DropdownMenu.Item
            disabled={busy}
            className={itemClass}
            onSelect={() => onAction("mark_unresolved")}
          >
            Mark unresolved
          </DropdownMenu.Item>
          <DropdownMenu.Separator className="my-1 h-px bg-border" />
          <DropdownMenu.Item
            disabled={busy}
            className={cx(itemClass, "text-destructive")}
            onSelect={() => onAction("escalate")}
          >
            Escalate
          </DropdownMenu.Item>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
