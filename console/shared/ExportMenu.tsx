import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { ChevronDown, Download, ExternalLink, Link2 } from "lucide-react";
import { useState } from "react";
import { Button } from "./Button";
import type { ButtonSize, ButtonVariant } from "./Button";
import { downloadExport } from "./download";
import type { FetchFile } from "./download";
import { toastError, toastSuccess } from "./toast";

export type ExportEntry =
  | { kind: "download"; label: string; hint?: string; path: string; fileName: string }
  | { kind: "link"; label: string; hint?: string; href: string; newWindow?: boolean }
  | { kind: "copy-link"; label?: string; hint?: string };

export interface ExportMenuProps {
  entries: readonly ExportEntry[];
  /** Fetches a download's request path (the API client of the screen). */
  fetchFile: FetchFile;
  /** Whether the user holds a capability (the campaign's capability context). */
  can: (capability: string) => boolean;
  /** The capability that shows the menu; null shows it to everyone. */
  capability?: string | null;
  label?: string;
  /** Shown at the top of the menu, e.g. "Current filters apply". */
  note?: string;
  variant?: ButtonVariant;
  size?: ButtonSize;
}

export const EXPORT_FAILED_MESSAGE = "Export failed. Try again shortly.";
export const DEFAULT_COPY_LINK_LABEL = "Copy link to this view";

async function copyPageAddress(): Promise<void> {
  try {
    await navigator.clipboard.writeText(window.location.href);
    toastSuccess("Link copied");
  } catch {
    toastError("Could not copy the link");
  }
}

const itemClass =
  "flex cursor-pointer select-none items-start gap-2 rounded-sm px-2 py-1.5 text-sm outline-none data-[highlighted]:bg-muted";

/**
 * The export control of a screen header: a plain download button for a single
 * download, else a menu of downloads, links and "copy link". Hidden from users
 * without the capability.
 */
export function ExportMenu({
  entries,
  fetchFile,
  can,
  capability = "export",
  label = "Export",
  note,
  variant = "outline",
  size = "sm",
}: ExportMenuProps) {
  const [busy, setBusy] = useState(false);
  if (capability !== null && !can(capability)) return null;

  const download = async (path: string, fileName: string) => {
    setBusy(true);
    try {
      await downloadExport(fetchFile, path, fileName);
    } catch {
      toastError(EXPORT_FAILED_MESSAGE);
    } finally {
      setBusy(false);
    }
  };

  const only = entries.length === 1 ? entries[0] : null;
  if (only?.kind === "download") {
    return (
      <Button
        variant={variant}
        size={size}
        disabled={busy}
        onClick={() => void download(only.path, only.fileName)}
      >
        <Download className="size-4" aria-hidden />
        {busy ? "Exporting..." : only.label}
      </Button>
    );
  }

  const select = (entry: ExportEntry) => {
    if (entry.kind === "download") void download(entry.path, entry.fileName);
    else if (entry.kind === "link") {
      if (entry.newWindow) window.open(entry.href, "_blank", "noopener");
      else window.location.assign(entry.href);
    } else void copyPageAddress();
  };

  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger asChild disabled={busy}>
        <Button variant={variant} size={size} aria-label={label} disabled={busy}>
          <Download className="size-4" aria-hidden />
          {busy ? "Exporting..." : label}
          <ChevronDown className="size-3.5" aria-hidden />
        </Button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          align="end"
          sideOffset={6}
          className="z-50 min-w-56 max-w-80 rounded-md border border-border bg-popover p-1 text-popover-foreground shadow-md"
        >
          {note && (
            <>
              <DropdownMenu.Label className="px-2 py-1.5 text-xs text-muted-foreground">
                {note}
              </DropdownMenu.Label>
              <DropdownMenu.Separator className="my-1 h-px bg-border" />
            </>
          )}
          {entries.map((entry, index) => {
            const Icon =
              entry.kind === "download" ? Download : entry.kind === "link" ? ExternalLink : Link2;
            const text =
              entry.kind === "copy-link" ? (entry.label ?? DEFAULT_COPY_LINK_LABEL) : entry.label;
            return (
              <DropdownMenu.Item
                key={`${index}-${text}`}
                className={itemClass}
                onSelect={() => select(entry)}
              >
                <Icon className="mt-0.5 size-4 shrink-0" aria-hidden />
                <span className="flex flex-col">
                  <span>{text}</span>
                  {entry.hint && (
                    <span className="text-xs text-muted-foreground">{entry.hint}</span>
                  )}
                </span>
              </DropdownMenu.Item>
            );
          })}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
