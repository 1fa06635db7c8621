// The OCR result record (one per photographed results form) and the form
// figures read from it, as the submissions screen and the reviewer use them.
import type { StatusTone } from "../../shared";

export type OcrStatus =
  "pending" | "processing" | "completed" | "manual_review" | "confirmed" | "failed";

export interface CandidateVotes {
  candidate_name: string;
  party?: string;
  votes: number;
}

/** The figures of one results form: as read, as confirmed, or as corrected by a reviewer. */
export interface FormFigures {
  station_name: string;
  station_code: string;
  county?: string;
  constituency?: string;
  ward?: string;
  presiding_officer?: string;
  candidate_votes: CandidateVotes[];
  registered_voters: number;
  total_votes_cast: number;
  valid_votes: number;
  rejected_ballots: number;
  disputed_ballots: number;
  rejection_objected_to?: number;
  spoilt_ballots?: number;
}

export interface ValidationFinding {
  field: string;
  code: string;
  message: string;
}

/** Where one figure stands on the photo, in fractions of its width and height. */
export interface FormRegion {
  label: string;
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface OcrResult {
  id: string;
  campaign_id: string;
  station_id: number;
  station_name?: string;
  station_code?: string;
  county_name?: string;
  ward_name?: string;
  agent_name?: string;
  agent_phone?: string;
  photo_url: string;
  photo_download_url?: string;
  /** One of OcrStatus; kept as text so that a new status still loads. */
  status: string;
  confidence: number;
  validation_passed?: boolean | null;
  validation_errors?: ValidationFinding[] | null;
  extracted_data?: FormFigures;
  final_data?: FormFigures;
  roster_candidate_names?: string[];
  submission_id?: string;
  evidence_hash?: string;
  reviewed_at?: string;
  reviewed_by?: string;
  form_regions?: FormRegion[];
  created_at: string;
  updated_at: string;
}

export function emptyFormFigures(): FormFigures {
  return {
    station_name: "",
    station_code: "",
    candidate_votes: [],
    registered_voters: 0,
    total_votes_cast: 0,
    valid_votes: 0,
    rejected_ballots: 0,
    disputed_ballots: 0,
  };
}

/** How the submissions screen names and colours each status; any other reads like "pending". */
export const OCR_STATUS_INFO: Record<OcrStatus, { label: string; tone: StatusTone }> = {
  pending: { label: "Pending", tone: "pending" },
  processing: { label: "Processing", tone: "pending" },
  completed: { label: "Extracted", tone: "accent" },
  manual_review: { label: "Needs review", tone: "warning" },
  confirmed: { label: "Confirmed", tone: "success" },
  failed: { label: "Rejected", tone: "error" },
};

export function ocrStatusInfo(status: string): { label: string; tone: StatusTone } {
  return Object.hasOwn(OCR_STATUS_INFO, status)
    ? OCR_STATUS_INFO[status as OcrStatus]
    : OCR_STATUS_INFO.pending;
}
