import { memo } from "react";
import { StatusBadge, cx, formatCount } from "../shared";
import { attentionLines, workloadShare } from "./assignmentEditing";
import type { AgentWorkload } from "./assignmentEditing";
import type { Agent } from "./records";

const SHOWN_WORKLOADS = 5;

export const AttentionPanel = memo(function AttentionPanel({
  campaignUnassigned,
  ranking,
  selectedAgent,
  selectionSize,
}: {
  campaignUnassigned: number;
  ranking: readonly AgentWorkload[];
  selectedAgent: Agent | null;
  selectionSize: number;
}) {
  const lines = attentionLines({
    campaignUnassigned,
    ranking,
    selectedAgent,
    selectionSize,
    formatCount,
  });
  const heaviest = ranking[0]?.total ?? 0;
  return (
    <section
      aria-labelledby="stations-attention"
      className="grid gap-4 rounded-lg border border-border bg-card p-4 text-card-foreground lg:grid-cols-[3fr_2fr]"
    >
      <div>
        <h2 id="stations-attention" className="text-sm font-semibold">
          What needs attention now
        </h2>
        <ul className="mt-2 divide-y divide-border">
          {lines.map((line) => (
            <li key={line.label} className="flex items-center gap-3 py-2">
              <div className="min-w-0 flex-1">
                <p className="text-sm font-medium">{line.label}</p>
                <p className="text-xs text-muted-foreground">{line.detail}</p>
              </div>
              {line.urgent && <StatusBadge tone="warning">Action</StatusBadge>}
              <span className="text-xl font-semibold tabular-nums">{line.value}</span>
            </li>
          ))}
        </ul>
      </div>
      {ranking.length > 0 && (
        <div>
          <h3 className="text-sm font-semibold">Agent workload</h3>
          <ul className="mt-2 space-y-2">
            {ranking.slice(0, SHOWN_WORKLOADS).map(({ agent, total }) => (
              <li key={agent.id} className="text-xs">
                <div className="flex justify-between gap-2">
                  <span className="truncate">{agent.name}</span>
                  <span className="tabular-nums text-muted-foreground">{formatCount(total)}</span>
                </div>
                <div className="mt-1 h-1.5 rounded-full bg-muted">
                  <div
                    data-testid="workload-bar"
                    className={cx("h-full rounded-full bg-accent")}
                    style={{ width: `${workloadShare(total, heaviest)}%` }}
                  />
                </div>
              </li>
            ))}
          </ul>
        </div>
      )}
    </section>
  );
});
