// The demonstration campaign's conflicts, answered without a request.
import { listAgents } from "../../stations";
import type { Conflict, ConflictDetail, ConflictStats, ConflictSubmission } from "./records";

export const DEMO_CONFLICT_STATS: ConflictStats = {
  total: 9,
  pending: 2,
  auto_resolved: 5,
  manual_resolved: 2,
  same_agent: 6,
  different_agent: 3,
};

export const DEMO_CONFLICTS: readonly Conflict[] = [
  {
    id: "demo-conflict-1",
    campaign_id: "demo",
    station_id: 104,
    station_name: "Riverside Social Hall",
    station_code: "047/002/0002",
    original_id: "demo-sub-104a",
    duplicate_id: "demo-sub-104b",
    original_agent_id: "demo-agent-3",
    duplicate_agent_id: "demo-agent-4",
    is_same_agent: false,
    conflict_type: "vote_discrepancy",
    status: "pending",
    metadata: {},
    created_at: "2026-08-09T07:35:00.000Z",
  },
  {
    id: "demo-conflict-2",
    campaign_id: "demo",
    station_id: 102,
    station_name: "Central Primary School (Stream 2)",
    station_code: "047/001/0002",
    original_id: "demo-sub-102a",
    duplicate_id: "demo-sub-102b",
    original_agent_id: "demo-agent-1",
    duplicate_agent_id: "demo-agent-1",
    is_same_agent: true,
    conflict_type: "duplicate_station",
    status: "pending",
    metadata: {},
    created_at: "2026-08-09T07:20:00.000Z",
  },
];

/** The demo list applies the status filter only. */
export function demoConflictList(status: string | undefined): Conflict[] {
  return DEMO_CONFLICTS.filter((conflict) => !status || conflict.status === status);
}

export async function demoConflictDetail(conflictId: string): Promise<ConflictDetail | null> {
  const conflict = DEMO_CONFLICTS.find((item) => item.id === conflictId);
  if (!conflict) return null;
  const agents = await listAgents("demo");
  const agentName = (id: string) =>
    agents.find((agent) => agent.id === id)?.name ?? "Unknown agent";
  const submission = (
    id: string,
    agentId: string,
    submittedAt: string,
    active: boolean,
    votes: [number, number, number],
  ): ConflictSubmission => ({
    id,
    station_id: conflict.station_id,
    agent_id: agentId,
    agent_name: agentName(agentId),
    form_data: { KIP: votes[0], NIA: votes[1], UMA: votes[2] },
    is_active: active,
    submitted_at: submittedAt,
    created_at: submittedAt,
    sync_status: "synced",
  });
  return {
    conflict,
    station_name: conflict.station_name,
    station_code: conflict.station_code,
    original: submission(
      conflict.original_id,
      conflict.original_agent_id,
      "2026-08-09T07:28:00.000Z",
      true,
      [214, 186, 47],
    ),
    duplicate: submission(
      conflict.duplicate_id,
      conflict.duplicate_agent_id,
      "2026-08-09T07:34:00.000Z",
      false,
      [214, 168, 47],
    ),
    audit_log: [
      {
        id: `${conflict.id}-audit-1`,
        action: "detected",
        details: { reason: conflict.conflict_type },
        created_at: conflict.created_at,
      },
    ],
  };
}
