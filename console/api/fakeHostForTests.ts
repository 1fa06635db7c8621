// A stand-in for the native host in unit tests: installs the same WebKit
// message handler the host provides, so the real bridge module is exercised.
// The vault refuses records the real one refuses (missing text members,
// non-integer expires_at after the JSON round trip).
import { HOST_EVENT } from "../platform";

interface SessionLike {
  access_token: string;
  refresh_token: string;
  expires_at: number;
  session_id: string;
}

type Command = "save_session" | "load_session" | "clear_session";

export interface FakeHost {
  /** What the vault holds. */
  vault: SessionLike | null;
  /** Every command in the order the page sent it. */
  commands: { cmd: string; args: Record<string, unknown> }[];
  opened: string[];
  /** Makes a command reject with the given text. */
  failCommand(cmd: Command, text: string): void;
  /** Makes opening an address reject with the given text. */
  failOpen(text: string): void;
  emit(event: string, payload: unknown): void;
  remove(): void;
}

function validSession(value: unknown): value is SessionLike {
  if (value === null || typeof value !== "object") return false;
  const record = value as Record<string, unknown>;
  return (
    typeof record.access_token === "string" &&
    typeof record.refresh_token === "string" &&
    typeof record.session_id === "string" &&
    Number.isInteger(record.expires_at)
  );
}

export function installFakeHost(initial: SessionLike | null = null): FakeHost {
  const failures = new Map<string, string>();
  let openFailure: string | null = null;
  const host: FakeHost = {
    vault: initial,
    commands: [],
    opened: [],
    failCommand: (cmd, text) => failures.set(cmd, text),
    failOpen: (text) => {
      openFailure = text;
    },
    emit: (event, payload) =>
      window.dispatchEvent(new CustomEvent(HOST_EVENT, { detail: { event, payload } })),
    remove: () => {
      delete window.webkit;
    },
  };
  const postMessage = async (raw: unknown): Promise<unknown> => {
    // Messages cross to the host as JSON.
    const message = JSON.parse(JSON.stringify(raw)) as {
      kind: string;
      cmd?: string;
      args?: Record<string, unknown>;
      url?: string;
    };
    if (message.kind === "open") {
      if (openFailure !== null) throw openFailure;
      host.opened.push(String(message.url));
      return null;
    }
    const cmd = String(message.cmd);
    host.commands.push({ cmd, args: message.args ?? {} });
    const failure = failures.get(cmd);
    if (failure !== undefined) throw failure;
    switch (cmd) {
      case "load_session":
        return host.vault;
      case "clear_session":
        host.vault = null;
        return null;
      case "save_session": {
        const session = message.args?.session;
        if (!validSession(session)) throw "invalid args `session` for command `save_session`";
        host.vault = session;
        return null;
      }
      default:
        throw `unknown command ${cmd}`;
    }
  };
  window.webkit = { messageHandlers: { tallyvane: { postMessage } } };
  return host;
}
