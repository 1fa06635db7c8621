// The OCR result operations (list, read, confirm, reject) and the submission
// reads beside them. The campaign "demo" is answered from fixed records and
// refuses decisions; its station lookup and volume still ask the service.
import { apiFetch, apiPath, isDemoCampaign, jsonRequest, withQuery } from "../../api";
import { DEMO_OCR_PREFIX, demoOcrDetail, demoOcrList } from "./demoOcr";
import type { FormFigures, OcrResult } from "./records";

export type OcrErrorCode =
  | "LIST_FAILED"
  | "GET_FAILED"
  | "CONFIRM_FAILED"
  | "REJECT_FAILED"
  | "BULK_FAILED"
  | "DEMO_READ_ONLY";

/** The failure of every OCR result operation. */
export class OCRError extends Error {
  readonly code: OcrErrorCode;
  readonly status?: number;
  readonly result?: unknown;

  constructor(message: string, code: OcrErrorCode, status?: number, result?: unknown) {
    super(message);
    this.name = "OCRError";
    this.code = code;
    if (status !== undefined) this.status = status;
    if (result !== undefined) this.result = result;
  }
}

export const DEMO_READ_ONLY_MESSAGE =
  "This is the read-only demo workspace. Sign in to review results on your own campaign.";

/** The body as a JSON object; an empty or malformed body counts as an empty object. */
async function readLenient(answer: Response): Promise<Record<string, unknown>> {
  let text: string;
  try {
    text = await answer.text();
  } catch {
    return {};
  }
  if (!text) return {};
  try {
    const parsed: unknown = JSON.parse(text);
    return parsed !== null && typeof parsed === "object" && !Array.isArray(parsed)
      ? (parsed as Record<string, unknown>)
      : {};
  } catch {
    return {};
  }
}

function errorText(body: Record<string, unknown>, fallback: string): string {
  return typeof body.error === "string" && body.error ? body.error : fallback;
}

export interface OcrListQuery {
  status?: string;
  /** Sent trimmed, and only when not empty. */
  search?: string;
  limit?: number;
  offset?: number;
}

export interface OcrList {
  results: OcrResult[];
  count?: number;
  total?: number;
}

const isNumber = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value);

export async function listOcrResults(
  campaignId: string,
  query: OcrListQuery = {},
): Promise<OcrList> {
  const search = query.search?.trim() || undefined;
  if (isDemoCampaign(campaignId)) return demoOcrList({ ...query, search });
  const answer = await apiFetch(
    withQuery(apiPath`/api/ocr/campaigns/${campaignId}/results`, [
      ["status", query.status],
      ["search", search],
      ["limit", query.limit],
      ["offset", query.offset],
    ]),
  );
  const body = await readLenient(answer);
  if (!answer.ok) {
    throw new OCRError(
      errorText(body, `List failed (${answer.status})`),
      "LIST_FAILED",
      answer.status,
    );
  }
  const list: OcrList = {
    results: Array.isArray(body.results) ? (body.results as OcrResult[]) : [],
  };
  if (isNumber(body.count)) list.count = body.count;
  if (isNumber(body.total)) list.total = body.total;
  return list;
}

const isDemoRecord = (ocrId: string) => ocrId.startsWith(DEMO_OCR_PREFIX);

export async function getOcrResult(ocrId: string): Promise<OcrResult> {
  if (isDemoRecord(ocrId)) {
    const detail = await demoOcrDetail(ocrId);
    if (detail) return detail;
  }
  const answer = await apiFetch(apiPath`/api/ocr/results/${ocrId}`);
  const body = await readLenient(answer);
  if (!answer.ok) {
    throw new OCRError(
      errorText(body, `Get OCR result failed (${answer.status})`),
      "GET_FAILED",
      answer.status,
    );
  }
  return body as unknown as OcrResult;
}

function refuseDemo(ocrId: string): void {
  if (isDemoRecord(ocrId)) throw new OCRError(DEMO_READ_ONLY_MESSAGE, "DEMO_READ_ONLY", 403);
}

/** Confirms the record, with the whole corrected form when the reviewer changed it. */
export async function confirmOcrResult(
  ocrId: string,
  corrections?: FormFigures,
): Promise<OcrResult> {
  refuseDemo(ocrId);
  const answer = await apiFetch(
    apiPath`/api/ocr/results/${ocrId}/confirm`,
    jsonRequest("PUT", corrections ? { corrections } : {}),
  );
  const body = await readLenient(answer);
  if (!answer.ok) {
    throw new OCRError(
      errorText(body, `Confirm failed (${answer.status})`),
      "CONFIRM_FAILED",
      answer.status,
      body,
    );
  }
  return body as unknown as OcrResult;
}

export async function rejectOcrResult(ocrId: string, reason: string): Promise<OcrResult> {
  refuseDemo(ocrId);
  const answer = await apiFetch(
    apiPath`/api/ocr/results/${ocrId}/reject`,
    jsonRequest("PUT", { reason: reason.trim() }),
  );
  const body = await readLenient(answer);
  if (!answer.ok) {
    throw new OCRError(
      errorText(body, `Reject failed (${answer.status})`),
      "REJECT_FAILED",
      answer.status,
      body,
    );
  }
  return body as unknown as OcrResult;
}

export const FORM_SERIAL_FAILED = "Failed to save the form serial";

export interface FormSerialAnswer {
  duplicate: boolean;
  conflicting_station_id?: number | string;
}

/** Records the serial printed on the paper form; the server's own failure text is not shown. */
export async function saveFormSerial(
  campaignId: string,
  submissionId: string,
  serial: string,
): Promise<FormSerialAnswer> {
  let answer: Response;
  try {
    answer = await apiFetch(
      apiPath`/api/tallyvane/campaigns/${campaignId}/submissions/${submissionId}/form-serial`,
      jsonRequest("POST", { form_serial: serial.trim() }),
    );
  } catch {
    throw new Error(FORM_SERIAL_FAILED);
  }
  if (!answer.ok) throw new Error(FORM_SERIAL_FAILED);
  const body = await readLenient(answer);
  const result: FormSerialAnswer = { duplicate: body.duplicate === true };
  const station = body.conflicting_station_id;
  if (typeof station === "number" || (typeof station === "string" && station)) {
    result.conflicting_station_id = station;
  }
  return result;
}

export interface VolumeHour {
  hour: string;
  count: number;
}

export async function fetchSubmissionVolume(campaignId: string): Promise<VolumeHour[]> {
  const answer = await apiFetch(apiPath`/api/tallyvane/campaigns/${campaignId}/submissions/volume`);
  if (!answer.ok) throw new Error("Failed to fetch submission volume");
  const body = await readLenient(answer);
  return Array.isArray(body.hours) ? (body.hours as VolumeHour[]) : [];
}

/** What the submissions table reads of a station. */
export interface StationLookupEntry {
  station_id: number;
  station_code: string;
  station_name: string;
  ward_name?: string;
  county_name?: string;
}

export async function fetchStationLookup(campaignId: string): Promise<StationLookupEntry[]> {
  const answer = await apiFetch(
    withQuery(apiPath`/api/tallyvane/campaigns/${campaignId}/map/stations`, [["limit", 2000]]),
  );
  if (!answer.ok) throw new Error("Failed to fetch map stations");
  const body = await readLenient(answer);
  return Array.isArray(body.stations) ? (body.stations as StationLookupEntry[]) : [];
}
