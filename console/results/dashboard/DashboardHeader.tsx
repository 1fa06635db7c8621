import { Download } from "lucide-react";
import type { ReactNode } from "react";
import { Button, cx, HelpLink, PageHeader } from "../../shared";
import { countdownBadgeText, countdownIsClose, electionDayLong } from "./phase";
import type { RaceOption } from "./types";

export function ConnectionChip({ connected }: { connected: boolean }) {
  return (
    <span
      data-testid="dashboard-connection"
      className={cx(
        "inline-flex items-center gap-1.5 rounded-full px-2 py-0.5 text-xs font-medium",
        connected
          ? "bg-success-soft text-success-soft-foreground"
          : "bg-muted text-muted-foreground",
      )}
    >
      <span
        className={cx("size-1.5 rounded-full", connected ? "bg-success" : "bg-warning")}
        aria-hidden
      />
      {connected ? "Live" : "Polling"}
    </span>
  );
}

export function CountdownBadge({ days, electionDate }: { days: number; electionDate: string }) {
  const close = countdownIsClose(days);
  return (
    <span
      title={`Election day: ${electionDate}`}
      aria-label={`${countdownBadgeText(days)}. Election day: ${electionDayLong(electionDate)}`}
      data-filled={close}
      className={cx(
        "inline-flex h-7 items-center rounded-full px-2.5 font-mono text-xs font-medium",
        close ? "bg-primary text-primary-foreground" : "border border-border text-foreground",
      )}
    >
      {countdownBadgeText(days)}
    </span>
  );
}

export function DashboardHeader({
  title,
  scope,
  races,
  raceId,
  onRaceChange,
  raceBadge,
  connected,
  updatedAt,
  countdown,
  canExport,
  onExport,
  onRefresh,
}: {
  title: string;
  scope: string;
  races: readonly RaceOption[];
  raceId: string | undefined;
  onRaceChange: (raceId: string) => void;
  raceBadge: ReactNode;
  connected: boolean;
  updatedAt: number | null;
  countdown: ReactNode;
  canExport: boolean;
  onExport: () => void;
  onRefresh: () => void;
}) {
  return (
    <PageHeader
      title={title}
      titleSuffix={
        <>
          {races.length > 1 ? (
            <select
              aria-label="Race"
              value={raceId}
              onChange={(event) => onRaceChange(event.target.value)}
              className="h-7 rounded-md border border-input bg-card px-2 text-xs"
            >
              {races.map((race) => (
                <option key={race.id} value={race.id}>
                  {race.label}
                </option>
              ))}
            </select>
          ) : (
            raceBadge
          )}
          <ConnectionChip connected={connected} />
        </>
      }
      description={scope}
      updatedAt={updatedAt ?? undefined}
      actions={
        <>
          {countdown}
          <HelpLink
            slug="verified-results-and-tallies"
            label="How verified results become the tally"
          />
          {canExport && (
            <Button variant="outline" size="sm" onClick={onExport} data-tour="dashboard-export">
              <Download className="size-3.5" aria-hidden />
              Export
            </Button>
          )}
        </>
      }
      onRefresh={onRefresh}
    />
  );
}
