import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { Check, MoreHorizontal } from "lucide-react";
import { cx } from "../../shared";
import { SEVERITIES, SEVERITY_INFO, type Incident, type IncidentStatus } from "./records";
import type { TriageChoice } from "./useIncidents";

const itemClass =
  "flex cursor-pointer select-none items-center gap-2 rounded-sm px-2 py-1.5 text-sm outline-none data-[highlighted]:bg-muted data-[disabled]:pointer-events-none data-[disabled]:opacity-50";
const headingClass = "px-2 pt-1.5 pb-1 text-xs font-medium text-muted-foreground";

const STATUS_ENTRIES: { label: string; status: IncidentStatus; destructive?: boolean }[] = [
  { label: "Acknowledge", status: "acknowledged" },
  { label: "Mark in progress", status: "in_progress" },
  { label: "Resolve", status: "resolved" },
  { label: "Dismiss", status: "dismissed", destructive: true },
];

/** The triage actions of one incident, for members who may triage. */
export function IncidentMenu({
  incident,
  busy,
  onTriage,
}: {
  incident: Incident;
  busy: boolean;
  onTriage: (choice: TriageChoice) => void;
}) {
  const settled = incident.status === "resolved" || incident.status === "dismissed";
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger
        aria-label={`Actions for ${incident.title}`}
        className="inline-flex size-7 items-center justify-center rounded-md border border-border bg-card hover:bg-muted"
      >
        <MoreHorizontal className="size-4" aria-hidden />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          align="end"
          sideOffset={4}
          className="z-50 min-w-44 rounded-md border border-border bg-popover p-1 text-popover-foreground shadow-md"
        >
          <DropdownMenu.Label className={headingClass}>Status</DropdownMenu.Label>
          {STATUS_ENTRIES.map(({ label, status, destructive }) => (
            <DropdownMenu.Item
              key={status}
              disabled={busy || incident.status === status}
              className={cx(itemClass, destructive && "text-destructive")}
              onSelect={() => onTriage({ status })}
            >
              {label}
            </DropdownMenu.Item>
          ))}
          {settled && (
            <DropdownMenu.Item
              disabled={busy}
              className={itemClass}
              onSelect={() => onTriage({ status: "open" })}
            >
              Reopen
            </DropdownMenu.Item>
          )}
          <DropdownMenu.Separator className="my-1 h-px bg-border" />
          <DropdownMenu.Label className={headingClass}>Severity</DropdownMenu.Label>
          {SEVERITIES.map((severity) => (
            <DropdownMenu.CheckboxItem
              key={severity}
              checked={incident.severity === severity}
              disabled={busy || incident.severity === severity}
              className={itemClass}
              onSelect={() => onTriage({ severity })}
            >
              <span className="inline-flex size-3.5 items-center justify-center">
                <DropdownMenu.ItemIndicator>
                  <Check className="size-3.5" aria-hidden />
                </DropdownMenu.ItemIndicator>
              </span>
              {SEVERITY_INFO[severity].label}
            </DropdownMenu.CheckboxItem>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
