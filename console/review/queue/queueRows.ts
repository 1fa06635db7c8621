// What one queue row says: the status badge and the line under the station name.
import type { StatusTone } from "../../shared";
import type { OcrResult } from "../ocr";

// The queue's own short labels of the OCR statuses.
const QUEUE_BADGES: Record<string, { label: string; tone: StatusTone }> = {
  manual_review: { label: "Review", tone: "warning" },
  confirmed: { label: "Confirmed", tone: "success" },
  failed: { label: "Rejected", tone: "error" },
  completed: { label: "Ready", tone: "accent" },
};

export function queueBadge(status: string): { label: string; tone: StatusTone } {
  return QUEUE_BADGES[status] ?? { label: "Pending", tone: "pending" };
}

export function stationLabel(result: OcrResult): string {
  return result.station_name || `Station #${result.station_id}`;
}

/** "Nairobi · Kilimani · 047/001/0001 · Jane Doe · flagged" */
export function rowDetail(result: OcrResult): string {
  const area = [result.county_name, result.ward_name].filter(Boolean).join(" · ");
  let text = area ? `${area} · ` : "";
  text += result.station_code || `#${result.station_id}`;
  if (result.agent_name) text += ` · ${result.agent_name}`;
  if (result.validation_passed !== true) text += " · flagged";
  return text;
}
