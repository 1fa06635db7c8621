import { toast } from "sonner";
import type { ExternalToast } from "sonner";

export type ToastOptions = Omit<ExternalToast, "closeButton">;
export type ToastId = string | number;

// Every toast carries its own close button.
const closable = (options?: ToastOptions): ExternalToast => ({ ...options, closeButton: true });

export function toastSuccess(message: string, options?: ToastOptions): ToastId {
  return toast.success(message, closable(options));
}

export function toastInfo(message: string, options?: ToastOptions): ToastId {
  return toast.info(message, closable(options));
}

export function toastWarning(message: string, options?: ToastOptions): ToastId {
  return toast.warning(message, closable(options));
}

export function toastError(message: string, options?: ToastOptions): ToastId {
  return toast.error(message, closable(options));
}

/**
 * A toast that stays until it is replaced (pass its id to another helper) or
 * dismissed. Loading toasts get no corner close button, so it carries a "Close" one.
 */
export function toastLoading(message: string, options?: ToastOptions): ToastId {
  return toast.loading(message, {
    cancel: { label: "Close", onClick: () => {} },
    ...closable(options),
  });
}

export function dismissToast(id?: ToastId): void {
  toast.dismiss(id);
}
