import type { ReactNode } from "react";
import { Link } from "react-router";
import { cx, formatCount, formatPercent, percentOf } from "../../shared";
import type { MobilizationOverview } from "./actionQueue";
import { Card, Tile } from "./Card";
import { countdownCardText, countdownIsClose, daysToElection, electionDayLong } from "./phase";

export function CountdownCard({
  campaignId,
  electionDate,
  canSetDate,
  now,
}: {
  campaignId: string;
  electionDate: string | null | undefined;
  canSetDate: boolean;
  now: Date;
}) {
  const days = daysToElection(electionDate, now);
  const close = days !== null && countdownIsClose(days);
  return (
    <section
      aria-label="Election countdown"
      className={cx(
        "flex flex-wrap items-end justify-between gap-3 rounded-lg border p-4",
        close
          ? "border-accent bg-accent-soft text-accent-soft-foreground"
          : "border-border bg-card",
      )}
    >
      <div className="flex flex-col gap-1">
        <p className="font-mono text-[10px] tracking-wide text-muted-foreground uppercase">
          Countdown
        </p>
        {days === null || !electionDate ? (
          <>
            <p className="text-2xl font-semibold">No election date set</p>
            {canSetDate ? (
              <Link
                to={`/campaigns/${campaignId}/settings`}
                className="text-sm text-primary hover:underline"
              >
                Set the election date
              </Link>
            ) : (
              <p className="text-sm text-muted-foreground">
                The campaign owner sets it under Settings.
              </p>
            )}
          </>
        ) : (
          <>
            <p className="text-3xl font-semibold tracking-tight">{countdownCardText(days)}</p>
            <p className="text-sm text-muted-foreground">
              Election day is {electionDayLong(electionDate)}.
            </p>
          </>
        )}
      </div>
      {days !== null && electionDate && (
        <p className="font-mono text-sm text-muted-foreground">{electionDate}</p>
      )}
    </section>
  );
}

export function MobilizationTiles({
  campaignId,
  overview,
}: {
  campaignId: string;
  overview: MobilizationOverview;
}) {
  const support = overview.metrics.support_coverage ?? { numerator: 0, denominator: 0 };
  const openDrives = overview.drives.filter((drive) => drive.status === "open").length;
  return (
    <div className="flex flex-col gap-2">
      <div data-tour="dashboard-kpis" className="grid grid-cols-2 gap-3 lg:grid-cols-4">
        <Tile
          label="Contacts This Week"
          value={formatCount(overview.activity.contacts_week)}
          note={`${formatCount(overview.activity.contacts_today)} today`}
        />
        <Tile
          label="Supporters Identified"
          value={formatCount(support.numerator)}
          note={
            support.denominator > 0
              ? `${formatPercent(percentOf(support.numerator, support.denominator))} of registered voters`
              : "of registered voters"
          }
        />
        <Tile
          label="Open Drives"
          value={formatCount(openDrives)}
          note={`${formatCount(overview.activity.mobilizers_active)} mobilizers active`}
        />
        <Tile
          label="Data-Quality Flags"
          value={formatCount(overview.open_flags)}
          note={overview.open_flags > 0 ? "open, need a decision" : "open"}
          noteClassName={overview.open_flags > 0 ? "text-warning" : "text-success"}
        />
      </div>
      <p className="text-sm text-muted-foreground">
        <Link
          to={`/campaigns/${campaignId}/mobilization`}
          className="text-primary underline underline-offset-2"
        >
          Open the Mobilization Overview
        </Link>{" "}
        for coverage by area, drives and the weakest centres.
      </p>
    </div>
  );
}

export function AfterElectionCard({
  campaignId,
  exportButton,
}: {
  campaignId: string;
  exportButton: ReactNode;
}) {
  return (
    <Card label="After the election" title="After the election">
      <p className="text-sm font-medium">The count below is the final record.</p>
      <p className="text-sm text-muted-foreground">
        The debrief reads the whole campaign back: what the field reported, where support held, and
        what to carry forward.
      </p>
      <div className="flex flex-wrap items-center gap-2">
        <Link
          to={`/campaigns/${campaignId}/debrief`}
          className="inline-flex h-8 items-center rounded-md bg-primary px-3 text-xs font-medium text-primary-foreground hover:bg-primary-hover"
        >
          Open the debrief
        </Link>
        {exportButton}
      </div>
    </Card>
  );
}
