// The export panel's operations: the narrative report and the CSV and PDF downloads.
import { apiFetch, apiPath, isDemoCampaign, readJson, withQuery } from "../../api";
import { downloadExport, saveFile } from "../../shared";
import { exportQueryParams } from "./exportQuery";
import type { ExportFilter } from "./exportQuery";

export interface ReportSection {
  title: string;
  body: string;
}

export interface ElectionReport {
  title: string;
  campaign_id: string;
  generated_at: string;
  sections: ReportSection[];
}

export type DownloadKind = "csv" | "pdf";

/** The county rows the demo CSV lists. */
export interface DemoCountyRow {
  area_name?: string;
  stations_reported?: number;
  stations_total?: number;
  total_votes?: number;
}

const exportPath = (campaignId: string, what: string, filter: ExportFilter) =>
  withQuery(
    apiPath`/api/tallyvane/campaigns/${campaignId}/export/${what}`,
    exportQueryParams(filter),
  );

export async function fetchReport(
  campaignId: string,
  filter: ExportFilter,
  now: Date = new Date(),
): Promise<ElectionReport> {
  if (isDemoCampaign(campaignId)) {
    return {
      title: "Tallyvane Demo Report",
      campaign_id: campaignId,
      generated_at: now.toISOString(),
      sections: [
        {
          title: "Summary",
          body: `Demo reporting is at 731/1246 stations for ${filter.level} aggregation.`,
        },
        {
          title: "Priority Actions",
          body: "Resolve the critical turnout alert, follow up on delayed uploads, and dispatch supervisors to low-coverage areas.",
        },
      ],
    };
  }
  return readJson<ElectionReport>(
    await apiFetch(exportPath(campaignId, "report", filter)),
    "Failed to fetch report",
  );
}

/** Downloads the CSV or PDF export and saves it; returns the saved file name. */
export async function downloadExportFile(
  campaignId: string,
  kind: DownloadKind,
  filter: ExportFilter,
  demoCounties: readonly DemoCountyRow[] = [],
): Promise<string> {
  if (isDemoCampaign(campaignId)) {
    const name = `tallyvane-demo.${kind}`;
    const text =
      kind === "csv"
        ? [
            "area,stations_reported,stations_total,total_votes",
            ...demoCounties.map(
              (c) =>
                `${c.area_name ?? ""},${c.stations_reported ?? 0},${c.stations_total ?? 0},${c.total_votes ?? 0}`,
            ),
          ].join("\n")
        : [
            "Tallyvane Demo Report",
            `Aggregation: ${filter.level}`,
            "This demo report uses sample data.",
          ].join("\n");
    saveFile(new Blob([text], { type: kind === "csv" ? "text/csv" : "application/pdf" }), name);
    return name;
  }
  return downloadExport(
    apiFetch,
    exportPath(campaignId, kind, filter),
    `tallyvane-${filter.level}.${kind}`,
  );
}
