// Records the dashboard reads besides the snapshot.

export interface ProjectionCandidate {
  candidate_id: string;
  current_votes: number;
  projected_votes: number;
  projected_share_pct: number;
  margin_of_error_pct: number;
  lower_bound_pct: number;
  upper_bound_pct: number;
}

export interface Projection {
  level: string;
  stations_reported: number;
  stations_total: number;
  coverage_pct: number;
  total_votes_counted: number;
  projected_total_votes: number;
  confidence_label: string;
  candidates: ProjectionCandidate[];
  status: string;
  generated_at: string;
  disclaimer: string;
}

export interface Insight {
  id: string;
  type: string;
  severity: string;
  title: string;
  description: string;
  area_level?: string | null;
  area_id?: number | null;
  area_name?: string | null;
  metric?: string | null;
  value?: string | null;
  created_at: string;
}

export interface AdvisorResponse {
  insights: Insight[];
  count: number;
  generated_at: string;
}

export interface PollResult {
  candidate_name: string;
  party_name: string;
  pct: number;
  sort_order: number;
}

export interface Poll {
  id: string;
  pollster: string;
  published_date: string;
  fieldwork_start: string;
  fieldwork_end: string;
  sample_size: number;
  margin_of_error: number;
  methodology?: string | null;
  level: string;
  race_type: string;
  county_code?: number | null;
  undecided_pct?: number | null;
  results: PollResult[];
}

export interface PollsResponse {
  polls: Poll[];
  count: number;
}

/** A tally row as the dashboard reads it (a subset of the snapshot's area tally). */
export interface TallyVotes {
  area_id: number;
  area_name?: string;
  candidate_votes: Record<string, number>;
}

export interface Drilldown {
  parent: TallyVotes | null;
  children: TallyVotes[];
}

export interface RaceOption {
  id: string;
  label: string;
  race_type: string;
}

export interface CandidateRecord {
  id: string;
  name: string;
  party?: string | null;
  color?: string | null;
}
