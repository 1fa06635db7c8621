import { useVirtualizer } from "@tanstack/react-virtual";
import { memo, useRef } from "react";
import { Link } from "react-router";
import { cx, formatCount, observeScrollerRect } from "../shared";
import type { Agent } from "./records";

export function agentRosterPath(campaignId: string): string {
  return `/campaigns/${encodeURIComponent(campaignId)}/people?duty=agents`;
}

function stationCount(agent: Agent): number {
  return agent.assigned_stations?.length ?? 0;
}

const AGENT_ROW_ESTIMATE = 50;

/** The wide picker's list, drawn a screenful at a time (national races have thousands of agents). */
function AgentList({
  agents,
  selectedId,
  onSelect,
}: {
  agents: readonly Agent[];
  selectedId: string;
  onSelect: (agentId: string) => void;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: agents.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => AGENT_ROW_ESTIMATE,
    overscan: 8,
    getItemKey: (index) => agents[index].id,
    observeElementRect: observeScrollerRect,
  });
  return (
    <div ref={scroller} className="max-h-[420px] overflow-y-auto p-1">
      <ul className="relative" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((item) => {
          const agent = agents[item.index];
          const selected = agent.id === selectedId;
          return (
            <li
              key={item.key}
              ref={virtualizer.measureElement}
              data-index={item.index}
              className="absolute inset-x-0 top-0"
              style={{ transform: `translateY(${item.start}px)` }}
            >
              <button
                type="button"
                aria-pressed={selected}
                aria-label={`${agent.name}, ${stationCount(agent)} stations assigned`}
                onClick={() => onSelect(selected ? "" : agent.id)}
                className={cx(
                  "flex w-full flex-col items-start rounded-md px-2 py-1.5 text-left text-sm hover:bg-muted",
                  selected && "bg-accent-soft text-accent-soft-foreground hover:bg-accent-soft",
                )}
              >
                <span className="w-full truncate font-medium">{agent.name}</span>{" "}
                <span className="text-xs text-muted-foreground">
                  {formatCount(stationCount(agent))} stations assigned
                </span>
              </button>
            </li>
          );
        })}
      </ul>
    </div>
  );
}

/** A select on narrow windows; a scrolling column of agents on wide ones. */
export const AgentPicker = memo(function AgentPicker({
  campaignId,
  agents,
  selectedId,
  onSelect,
  wide,
}: {
  campaignId: string;
  agents: readonly Agent[];
  selectedId: string;
  onSelect: (agentId: string) => void;
  wide: boolean;
}) {
  if (!wide) {
    return (
      <label className="flex flex-col gap-1 text-sm font-medium">
        Select agent
        <select
          value={selectedId}
          onChange={(event) => onSelect(event.target.value)}
          className="h-9 rounded-md border border-input bg-background px-2 text-sm font-normal"
        >
          <option value="">Choose an agent...</option>
          {agents.map((agent) => (
            <option key={agent.id} value={agent.id}>
              {agent.name} ({stationCount(agent)} stations)
            </option>
          ))}
        </select>
      </label>
    );
  }
  return (
    <section
      aria-labelledby="stations-agent-picker"
      data-tour="stations-agents"
      className="flex flex-col rounded-lg border border-border bg-card text-card-foreground"
    >
      <h2
        id="stations-agent-picker"
        className="border-b border-border px-3 py-2 text-sm font-semibold"
      >
        Select agent
      </h2>
      {agents.length === 0 ? (
        <div className="flex flex-col items-start gap-1 p-3 text-sm">
          <p className="font-medium">No field agents yet</p>
          <p className="text-xs text-muted-foreground">
            Invite agents before assigning station coverage.
          </p>
          <Link
            to={agentRosterPath(campaignId)}
            className="text-xs text-primary underline-offset-4 hover:underline"
          >
            Open agent roster
          </Link>
        </div>
      ) : (
        <AgentList agents={agents} selectedId={selectedId} onSelect={onSelect} />
      )}
    </section>
  );
});
