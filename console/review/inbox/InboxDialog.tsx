import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import type { ReactNode } from "react";
import { Button } from "../../shared";

/**
 * An open modal dialog over a dimmed page; Escape and a click outside close it
 * unless it is busy. `children` is its Dialog.Content.
 */
export function InboxDialog({
  busy = false,
  onClose,
  children,
}: {
  busy?: boolean;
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

/** The dialog's close button, a cross in its corner. */
export function DialogCloseButton() {
  return (
    <Dialog.Close asChild>
      <Button variant="ghost" size="icon" aria-label="Close">
        <X className="size-4" aria-hidden />
      </Button>
    </Dialog.Close>
  );
}

/** Why the dialog's action failed, announced at once; nothing without an error. */
export function DialogError({ error }: { error: string | null }) {
  if (!error) return null;
  return (
    <p role="alert" className="text-sm text-destructive">
      {error}
    </p>
  );
}
