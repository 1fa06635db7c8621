// Bridge to the native host. The host installs one WebKit script message
// handler named "tallyvane" whose postMessage returns a promise, and delivers
// its events as a "tallyvane:host-event" DOM event on window.

export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
}

interface HostMessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { tallyvane?: HostMessageHandler } };
  }
}

export const HOST_EVENT = "tallyvane:host-event";
export const NO_HOST_MESSAGE = "The Tallyvane desktop host is not available in this window.";

function hostHandler(): HostMessageHandler | null {
  return window.webkit?.messageHandlers?.tallyvane ?? null;
}

function asError(reason: unknown): Error {
  if (reason instanceof Error) return reason;
  if (typeof reason === "string") return new Error(reason);
  if (reason && typeof reason === "object" && "message" in reason) {
    return new Error(String((reason as { message: unknown }).message));
  }
  return new Error(String(reason));
}

async function post(message: unknown): Promise<unknown> {
  const handler = hostHandler();
  if (!handler) throw new Error(NO_HOST_MESSAGE);
  try {
    return await handler.postMessage(message);
  } catch (reason) {
    throw asError(reason);
  }
}

/** Calls a host command with named arguments; resolves with its JSON result. */
export async function invoke<T = unknown>(
  cmd: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  return (await post({ kind: "invoke", cmd, args })) as T;
}

/** Subscribes to a host event; returns the function that ends the subscription. */
export function listen<T = unknown>(
  event: string,
  handler: (hostEvent: HostEvent<T>) => void,
): () => void {
  const onEvent = (domEvent: Event) => {
    const detail = (domEvent as CustomEvent<HostEvent<T>>).detail;
    if (detail && detail.event === event) handler(detail);
  };
  window.addEventListener(HOST_EVENT, onEvent);
  return () => window.removeEventListener(HOST_EVENT, onEvent);
}

/** Asks the host to open a URL in the system's default handler. */
export async function openExternal(url: string): Promise<void> {
  await post({ kind: "open", url });
}
