import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";
import { Button, cx, formatDate, useCampaignChoice } from "../../shared";
import { isBallotCountKey } from "../snapshot";
import { downloadExportFile, fetchReport } from "./exportApi";
import type { DemoCountyRow, DownloadKind, ElectionReport } from "./exportApi";
import { DEFAULT_EXPORT_FILTER, EXPORT_LEVELS } from "./exportQuery";
import type { ExportFilter, ExportLevel } from "./exportQuery";

export interface ExportCounty extends DemoCountyRow {
  area_id: number;
  candidate_votes: Record<string, number>;
}

const LEVEL_LABELS: Record<ExportLevel, string> = {
  county: "County",
  constituency: "Constituency",
  ward: "Ward",
  station: "Station",
};

const twoDigits = (value: number) => String(value).padStart(2, "0");

/** An ISO time as the device's local "YYYY-MM-DDTHH:MM" for a date-and-time input. */
export function toLocalInput(iso: string | undefined): string {
  if (!iso) return "";
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return "";
  return `${date.getFullYear()}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}T${twoDigits(
    date.getHours(),
  )}:${twoDigits(date.getMinutes())}`;
}

/** A local "YYYY-MM-DDTHH:MM" as an ISO time in UTC; empty clears the bound. */
export function fromLocalInput(value: string): string | undefined {
  if (!value) return undefined;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? undefined : date.toISOString();
}

function toggle<T>(list: readonly T[], item: T): T[] {
  return list.includes(item) ? list.filter((value) => value !== item) : [...list, item];
}

function SheetCard({
  title,
  actions,
  children,
}: {
  title: string;
  actions?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section className="flex flex-col gap-3 rounded-lg border border-border bg-card p-4">
      <div className="flex items-center justify-between gap-2">
        <h3 className="text-sm font-semibold">{title}</h3>
        {actions}
      </div>
      {children}
    </section>
  );
}

function Chip({
  selected,
  onClick,
  children,
}: {
  selected: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      onClick={onClick}
      className={cx(
        "cursor-pointer rounded-full border px-2.5 py-1 text-xs transition-colors",
        selected
          ? "border-primary bg-primary text-primary-foreground"
          : "border-border bg-card text-foreground hover:bg-muted",
      )}
    >
      {children}
    </button>
  );
}

/** Marks the page while the report prints; the print style then leaves the app behind the sheet out. */
export const PRINTING_REPORT_CLASS = "tv-printing-report";

/** Prints the report alone, not the dashboard behind its sheet. */
export function printReport(): void {
  const page = document.documentElement;
  page.classList.add(PRINTING_REPORT_CLASS);
  const done = () => {
    page.classList.remove(PRINTING_REPORT_CLASS);
    window.removeEventListener("afterprint", done);
  };
  window.addEventListener("afterprint", done);
  window.print();
}

export function ExportSheet({
  open,
  onOpenChange,
  campaignId,
  raceId,
  countyTallies,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  campaignId: string;
  raceId: string | undefined;
  countyTallies: readonly ExportCounty[];
}) {
  // The filter belongs to the campaign: another campaign's counties and
  // candidates start from the defaults again.
  const [chosen, choose] = useCampaignChoice<ExportFilter>(campaignId);
  const choices = chosen ?? DEFAULT_EXPORT_FILTER;
  const setChoices = (next: ExportFilter | ((current: ExportFilter) => ExportFilter)) =>
    choose(typeof next === "function" ? next(choices) : next);
  const filter = useMemo<ExportFilter>(() => ({ ...choices, raceId }), [choices, raceId]);
  const [report, setReport] = useState<ElectionReport | null>(null);
  const [reportError, setReportError] = useState<string | null>(null);
  const [generating, setGenerating] = useState(false);
  const [downloading, setDownloading] = useState<DownloadKind | null>(null);
  const [downloadError, setDownloadError] = useState<string | null>(null);
  const latest = useRef(0);

  const candidates = useMemo(() => {
    const keys = new Set<string>();
    for (const tally of countyTallies) {
      for (const key of Object.keys(tally.candidate_votes ?? {}))
        if (!isBallotCountKey(key)) keys.add(key);
    }
    return [...keys].sort();
  }, [countyTallies]);

  const generate = useCallback(async () => {
    const ticket = ++latest.current;
    setGenerating(true);
    setReportError(null);
    try {
      const answer = await fetchReport(campaignId, filter);
      if (ticket === latest.current) setReport(answer);
    } catch (failure) {
      if (ticket === latest.current) {
        setReportError(
          failure instanceof Error && failure.message
            ? failure.message
            : "Failed to generate report",
        );
      }
    } finally {
      if (ticket === latest.current) setGenerating(false);
    }
  }, [campaignId, filter]);

  // Generated on opening and after every filter or race change while open.
  useEffect(() => {
    if (open) void generate();
  }, [open, generate]);

  const download = async (kind: DownloadKind) => {
    setDownloading(kind);
    setDownloadError(null);
    try {
      await downloadExportFile(campaignId, kind, filter, countyTallies);
    } catch (failure) {
      setDownloadError(
        failure instanceof Error && failure.message ? failure.message : "Download failed",
      );
    } finally {
      setDownloading(null);
    }
  };

  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/40 print:hidden" />
        <Dialog.Content
          data-testid="export-panel"
          className="fixed inset-y-0 right-0 z-50 flex w-full max-w-xl flex-col gap-4 overflow-y-auto border-l border-border bg-background p-5 text-foreground shadow-xl print:static print:max-w-none print:border-0 print:shadow-none"
        >
          <div className="flex items-start justify-between gap-3 print:hidden">
            <div>
              <Dialog.Title className="text-lg font-semibold">Export</Dialog.Title>
              <Dialog.Description className="text-sm text-muted-foreground">
                Filtered CSV, PDF, and a narrative report for leadership briefings.
              </Dialog.Description>
            </div>
            <Dialog.Close asChild>
              <Button variant="ghost" size="icon" aria-label="Close">
                <X className="size-4" aria-hidden />
              </Button>
            </Dialog.Close>
          </div>

          <div className="flex flex-col gap-4 print:hidden">
            <SheetCard
              title="Filters"
              actions={
                <Button variant="ghost" size="sm" onClick={() => setChoices(DEFAULT_EXPORT_FILTER)}>
                  Reset
                </Button>
              }
            >
              <div className="flex flex-col gap-1.5">
                <p className="text-xs font-medium text-muted-foreground">Aggregation Level</p>
                <div className="flex flex-wrap gap-1.5" role="group" aria-label="Aggregation Level">
                  {EXPORT_LEVELS.map((level) => (
                    <Button
                      key={level}
                      size="sm"
                      variant={choices.level === level ? "primary" : "outline"}
                      aria-pressed={choices.level === level}
                      onClick={() => setChoices((current) => ({ ...current, level }))}
                    >
                      {LEVEL_LABELS[level]}
                    </Button>
                  ))}
                </div>
              </div>
              <div className="grid grid-cols-2 gap-3">
                {(["since", "until"] as const).map((bound) => (
                  <label
                    key={bound}
                    className="flex flex-col gap-1 text-xs font-medium text-muted-foreground"
                  >
                    {bound === "since" ? "Since" : "Until"}
                    <input
                      type="datetime-local"
                      value={toLocalInput(choices[bound])}
                      onChange={(event) =>
                        setChoices((current) => ({
                          ...current,
                          [bound]: fromLocalInput(event.target.value),
                        }))
                      }
                      className="h-8 rounded-md border border-input bg-card px-2 text-sm text-foreground"
                    />
                  </label>
                ))}
              </div>
              {countyTallies.length > 0 && (
                <div className="flex flex-col gap-1.5">
                  <p className="text-xs font-medium text-muted-foreground">
                    Counties ({choices.areaIds.length} selected)
                  </p>
                  <div className="flex max-h-40 flex-wrap gap-1.5 overflow-y-auto">
                    {countyTallies.map((tally) => (
                      <Chip
                        key={tally.area_id}
                        selected={choices.areaIds.includes(tally.area_id)}
                        onClick={() =>
                          setChoices((current) => ({
                            ...current,
                            areaIds: toggle(current.areaIds, tally.area_id),
                          }))
                        }
                      >
                        {tally.area_name || `Area ${tally.area_id}`}
                      </Chip>
                    ))}
                  </div>
                </div>
              )}
              {candidates.length > 0 && (
                <div className="flex flex-col gap-1.5">
                  <p className="text-xs font-medium text-muted-foreground">
                    Candidates ({choices.candidates.length} selected)
                  </p>
                  <div className="flex flex-wrap gap-1.5">
                    {candidates.map((candidate) => (
                      <Chip
                        key={candidate}
                        selected={choices.candidates.includes(candidate)}
                        onClick={() =>
                          setChoices((current) => ({
                            ...current,
                            candidates: toggle(current.candidates, candidate),
                          }))
                        }
                      >
                        {candidate}
                      </Chip>
                    ))}
                  </div>
                </div>
              )}
            </SheetCard>

            <SheetCard title="Downloads">
              <p className="text-sm text-muted-foreground">
                CSV for spreadsheets, PDF for briefings. Both respect the filters above.
              </p>
              <div className="flex flex-wrap gap-2">
                <Button
                  variant="outline"
                  size="sm"
                  data-testid="export-csv-link"
                  disabled={downloading !== null}
                  onClick={() => void download("csv")}
                >
                  {downloading === "csv" ? "Preparing CSV..." : "Download CSV"}
                </Button>
                <Button
                  variant="outline"
                  size="sm"
                  data-testid="export-pdf-link"
                  disabled={downloading !== null}
                  onClick={() => void download("pdf")}
                >
                  {downloading === "pdf" ? "Preparing PDF..." : "Download PDF"}
                </Button>
              </div>
              <p
                data-testid="export-error"
                className="text-sm text-destructive"
                role={downloadError ? "alert" : undefined}
              >
                {downloadError}
              </p>
            </SheetCard>
          </div>

          <SheetCard
            title="Election Report"
            actions={
              <div className="flex gap-2 print:hidden">
                <Button
                  size="sm"
                  data-testid="generate-report-btn"
                  disabled={generating}
                  onClick={() => void generate()}
                >
                  {generating ? "Generating..." : "Generate Report"}
                </Button>
                {report && (
                  <Button variant="outline" size="sm" onClick={printReport}>
                    Print / PDF
                  </Button>
                )}
              </div>
            }
          >
            <p className="text-sm text-muted-foreground print:hidden">
              Narrative summary for leadership briefing (live data).
            </p>
            {reportError ? (
              <p
                role="alert"
                className="rounded-md border border-destructive/40 bg-destructive/5 px-3 py-2 text-sm text-destructive"
              >
                {reportError}
              </p>
            ) : null}
            {!report && !reportError && !generating && (
              <p className="text-sm text-muted-foreground">
                No report generated yet. Click “Generate Report” to build a narrative.
              </p>
            )}
            {report && (
              <article id="report-printable" className="flex flex-col gap-4 print:gap-10">
                <div>
                  <h4 className="text-base font-semibold">{report.title}</h4>
                  <p className="text-xs text-muted-foreground">
                    Generated{" "}
                    {formatDate(report.generated_at, {
                      day: "numeric",
                      month: "short",
                      year: "numeric",
                      hour: "2-digit",
                      minute: "2-digit",
                    })}
                  </p>
                </div>
                {report.sections.map((section, index) => (
                  <section
                    key={`${index}-${section.title}`}
                    className="flex flex-col gap-1 print:break-inside-avoid"
                  >
                    <h5 className="text-sm font-semibold">{section.title}</h5>
                    <p className="text-sm whitespace-pre-line">{section.body}</p>
                  </section>
                ))}
              </article>
            )}
          </SheetCard>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
