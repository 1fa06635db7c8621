import * as Dialog from "@radix-ui/react-dialog";
import type { ReactNode } from "react";
import { Button, cx, listAge } from "../../shared";
import { DialogCloseButton, InboxDialog, NotesField } from "../inbox";
import { BenfordChart } from "./BenfordChart";
import {
  digitStatistics,
  severityColour,
  severityInfo,
  typeLabel,
  type AnomalyAlert,
} from "./records";

function Fact({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex flex-col">
      <dt className="text-xs text-muted-foreground">{label}</dt>
      <dd className="text-sm">{children}</dd>
    </div>
  );
}

/** The side panel of one alert: its facts, the first-digit chart, acknowledge and resolve. */
export function AlertPanel({
  alert,
  notes,
  onNotes,
  busy,
  onAcknowledge,
  onResolve,
  onClose,
}: {
  alert: AnomalyAlert;
  notes: string;
  onNotes: (notes: string) => void;
  busy: boolean;
  onAcknowledge: () => void;
  onResolve: () => void;
  onClose: () => void;
}) {
  const severity = severityInfo(alert.severity);
  const stats = alert.alert_type === "benfords_law" ? digitStatistics(alert.details) : null;
  const details = alert.details ?? {};
  return (
    <InboxDialog onClose={onClose}>
      <Dialog.Content
        data-testid="alert-panel"
        className="fixed inset-y-0 right-0 z-50 flex w-full flex-col gap-4 overflow-y-auto border-l border-border bg-background p-6 text-foreground shadow-xl sm:max-w-[520px]"
      >
        <div className="flex items-start justify-between gap-3">
          <div>
            <p className={cx("text-xs font-medium", severityColour(alert.severity))}>
              {severity.label} · {typeLabel(alert.alert_type)}
            </p>
            <Dialog.Title className="text-base font-semibold">{alert.title}</Dialog.Title>
          </div>
          <DialogCloseButton />
        </div>
        <Dialog.Description className="text-sm">{alert.description}</Dialog.Description>
        <dl className="grid grid-cols-2 gap-3">
          <Fact label="Confidence">{Math.round(alert.confidence * 100)}%</Fact>
          <Fact label="Detected">{listAge(alert.created_at)}</Fact>
          {alert.station_id != null && <Fact label="Station">#{alert.station_id}</Fact>}
          {alert.area_level && alert.area_id != null && (
            <Fact label="Area">
              {alert.area_level} #{alert.area_id}
            </Fact>
          )}
          {alert.submission_id && (
            <Fact label="Submission">
              <span className="font-mono">{alert.submission_id.slice(0, 8)}…</span>
            </Fact>
          )}
        </dl>
        {stats && <BenfordChart stats={stats} />}
        {Object.keys(details).length > 0 && (
          <details className="rounded-md border border-border p-2 text-sm">
            <summary className="cursor-pointer font-medium">Statistical details</summary>
            <pre className="mt-2 overflow-x-auto text-xs">{JSON.stringify(details, null, 2)}</pre>
          </details>
        )}
        {alert.resolved ? (
          <div className="flex flex-col gap-1 rounded-md border border-border p-3 text-sm">
            <p className="font-medium">
              Resolved{alert.resolved_at && ` · ${listAge(alert.resolved_at)}`}
            </p>
            {alert.resolution_notes && <p>{alert.resolution_notes}</p>}
          </div>
        ) : (
          <div className="flex flex-col gap-2">
            {alert.acknowledged_at && (
              <p className="text-xs text-muted-foreground">
                Acknowledged {listAge(alert.acknowledged_at)}
              </p>
            )}
            <NotesField
              label="Resolution notes"
              value={notes}
              onChange={onNotes}
              placeholder="Summarise the investigation and action taken."
            />
            <div className="flex gap-2">
              {!alert.acknowledged_at && (
                <Button variant="outline" size="sm" disabled={busy} onClick={onAcknowledge}>
                  Acknowledge
                </Button>
              )}
              <Button size="sm" disabled={busy || notes.trim() === ""} onClick={onResolve}>
                {busy ? "Working…" : "Resolve"}
              </Button>
            </div>
          </div>
        )}
      </Dialog.Content>
    </InboxDialog>
  );
}
