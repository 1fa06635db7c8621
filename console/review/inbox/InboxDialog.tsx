import * as Dialog from "@radix-ui/react-dialog";
import type { ReactNode } from "react";

/**
 * An open modal dialog over a dimmed page; Escape and a click outside close it
 * unless it is busy. `children` is its Dialog.Content.
 */
export function InboxDialog({
  busy,
  onClose,
  children,
}: {
  busy: boolean;
  onClose: () => void;
  children: ReactNode;
}) {
  return (
    <Dialog.Root
      open
      onOpenChange={(open) => {
        if (!open && !busy) onClose();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/40" />
        {children}
      </Dialog.Portal>
    </Dialog.Root>
  );
}
