// The demonstration campaign's six OCR results, built from its station
// register, agents and ballot, answered without any request.
import { DEMO_RACE_ID, listCandidates } from "../../campaigns";
import { listAgents, listStations } from "../../stations";
import type { FormFigures, OcrResult, OcrStatus } from "./records";

export const DEMO_OCR_PREFIX = "demo-ocr-";

// id number, station, ward, agent number, status, confidence, passed, created, updated
type FixtureRow = [number, number, string, number, OcrStatus, number, boolean, string, string?];

const FIXTURES: readonly FixtureRow[] = [
  [1, 102, "Central Ward", 1, "manual_review", 0.62, false, "2026-08-09T07:42:00.000Z"],
  [2, 104, "Riverside Ward", 3, "manual_review", 0.71, true, "2026-08-09T07:31:00.000Z"],
  [
    3,
    105,
    "Riverside Ward",
    3,
    "failed",
    0.24,
    false,
    "2026-08-09T07:18:00.000Z",
    "2026-08-09T07:25:00.000Z",
  ],
  [
    4,
    101,
    "Central Ward",
    1,
    "confirmed",
    0.94,
    true,
    "2026-08-09T06:58:00.000Z",
    "2026-08-09T07:05:00.000Z",
  ],
  [
    5,
    103,
    "Riverside Ward",
    2,
    "confirmed",
    0.91,
    true,
    "2026-08-09T06:44:00.000Z",
    "2026-08-09T06:51:00.000Z",
  ],
  [6, 106, "Central Ward", 4, "completed", 0.88, true, "2026-08-09T06:30:00.000Z"],
];

const DEMO_VOTES = [214, 186, 47];

interface DemoRecords {
  summaries: OcrResult[];
  details: Map<string, OcrResult>;
}

let built: Promise<DemoRecords> | null = null;

async function buildDemoRecords(): Promise<DemoRecords> {
  const [stations, agents, ballot] = await Promise.all([
    listStations("demo"),
    listAgents("demo"),
    listCandidates("demo", DEMO_RACE_ID),
  ]);
  const names = ballot.candidates.map((candidate) => candidate.name);
  const summaries: OcrResult[] = [];
  const details = new Map<string, OcrResult>();
  for (const [
    n,
    stationId,
    ward,
    agentNo,
    status,
    confidence,
    passed,
    created,
    updated,
  ] of FIXTURES) {
    const station = stations.find((s) => s.station_id === stationId);
    const agent = agents.find((a) => a.id === `demo-agent-${agentNo}`);
    const summary: OcrResult = {
      id: `${DEMO_OCR_PREFIX}${n}`,
      campaign_id: "demo",
      station_id: stationId,
      station_name: station?.station_name ?? "",
      station_code: station?.station_code ?? "",
      county_name: "Central County",
      ward_name: ward,
      photo_url: "",
      status,
      confidence,
      validation_passed: passed,
      created_at: created,
      updated_at: updated ?? created,
    };
    if (agent) summary.agent_name = agent.name;
    summaries.push(summary);

    const figures: FormFigures = {
      station_name: summary.station_name ?? "",
      station_code: summary.station_code ?? "",
      county: "Central County",
      ward,
      constituency: "Central Constituency",
      candidate_votes: ballot.candidates.slice(0, 3).map((candidate, index) => ({
        candidate_name: candidate.name,
        party: candidate.party ?? undefined,
        votes: DEMO_VOTES[index],
      })),
      registered_voters: 684,
      valid_votes: 447,
      rejected_ballots: 9,
      total_votes_cast: 456,
      disputed_ballots: 0,
      spoilt_ballots: 0,
      presiding_officer: "Demo Presiding Officer",
    };
    const detail: OcrResult = {
      ...summary,
      roster_candidate_names: names,
      extracted_data: figures,
      validation_errors: passed
        ? null
        : [
            {
              field: "total_votes_cast",
              code: "below_confidence",
              message: "Entered figures need a human check against the paper form.",
            },
          ],
    };
    if (status === "confirmed") detail.final_data = structuredClone(figures);
    details.set(detail.id, detail);
  }
  return { summaries, details };
}

function demoRecords(): Promise<DemoRecords> {
  built ??= buildDemoRecords();
  return built;
}

export interface DemoListQuery {
  status?: string;
  search?: string;
  limit?: number;
  offset?: number;
}

/** The fixture list filtered and paged like the service does. */
export async function demoOcrList(query: DemoListQuery) {
  const { summaries } = await demoRecords();
  const search = (query.search ?? "").trim().toLowerCase();
  const matching = summaries.filter(
    (record) =>
      (!query.status || record.status === query.status) &&
      (!search ||
        (record.station_name ?? "").toLowerCase().includes(search) ||
        (record.station_code ?? "").toLowerCase().includes(search)),
  );
  const offset = query.offset ?? 0;
  const page = matching.slice(offset, query.limit === undefined ? undefined : offset + query.limit);
  return {
    results: page.map((record) => ({ ...record })),
    count: page.length,
    total: matching.length,
  };
}

/** The full fixture record, or null when the identifier names none. */
export async function demoOcrDetail(ocrId: string): Promise<OcrResult | null> {
  const detail = (await demoRecords()).details.get(ocrId);
  return detail ? structuredClone(detail) : null;
}
