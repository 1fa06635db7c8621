import * as Tooltip from "@radix-ui/react-tooltip";
import { useState } from "react";
import type { ReactNode } from "react";

/**
 * A tooltip with the label around a control. `hidden` keeps it closed, for
 * example while the control's own popover is open, so that Escape reaches
 * the popover and not a tooltip drawn over it.
 */
export function WithTooltip({
  label,
  show = true,
  hidden = false,
  children,
}: {
  label: string;
  show?: boolean;
  hidden?: boolean;
  children: ReactNode;
}) {
  const [open, setOpen] = useState(false);
  if (!show) return <>{children}</>;
  return (
    <Tooltip.Root open={open && !hidden} onOpenChange={setOpen}>
      <Tooltip.Trigger asChild>{children}</Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content
          side="bottom"
          sideOffset={6}
          className="z-50 rounded-md bg-foreground px-2 py-1 text-xs text-background"
        >
          {label}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}
