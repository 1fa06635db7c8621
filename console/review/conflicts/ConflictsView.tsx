import { useCallback, useEffect, useMemo, useState } from "react";
import { EmptyPanel, HelpLink, StatusBadge, TabStrip, cx, listAge } from "../../shared";
import {
  FilterSelect,
  FilteredCsvExport,
  Tile,
  failureText,
  useLoaded,
  type InboxTabProps,
} from "../inbox";
import { ConflictDetailPane, Notice } from "./ConflictDetail";
import {
  CONFLICT_LIST_LIMIT,
  conflictsExportPath,
  getConflictStats,
  listConflicts,
} from "./conflictsApi";
import {
  CONFLICT_TYPES,
  conflictStatusInfo,
  conflictTypeInfo,
  filterConflicts,
  forTab,
  type AgentFilter,
  type Conflict,
  type ConflictStats,
  type ConflictTab,
} from "./records";

const STATUS_TABS: readonly { key: ConflictTab; label: string }[] = [
  { key: "pending", label: "Pending" },
  { key: "resolved", label: "Resolved" },
  { key: "all", label: "All" },
];

const TYPE_FILTER = [
  { value: "all", label: "All types" },
  ...Object.entries(CONFLICT_TYPES).map(([key, info]) => ({ value: key, label: info.label })),
];
const AGENT_FILTER: readonly { value: AgentFilter; label: string }[] = [
  { value: "all", label: "All agents" },
  { value: "same", label: "Same agent" },
  { value: "different", label: "Different agents" },
];

/** Nothing read yet. */
const NO_CONFLICTS: [Conflict[], ConflictStats | null] = [[], null];

/** The conflicts tab: statistics, the filtered list and the side-by-side detail. */
export function ConflictsView({ campaignId, can, onChanged }: InboxTabProps) {
  const [tab, setTab] = useState<ConflictTab>("pending");
  const [type, setType] = useState("all");
  const [agent, setAgent] = useState<AgentFilter>("all");
  const [selectedId, setSelectedId] = useState<string | null>(null);

  const read = useCallback(async (): Promise<[Conflict[], ConflictStats | null]> => {
    const [list, figures] = await Promise.all([
      listConflicts(campaignId, {
        status: tab === "pending" ? "pending" : undefined,
        limit: CONFLICT_LIST_LIMIT,
      }),
      getConflictStats(campaignId),
    ]);
    return [forTab(list, tab), figures];
  }, [campaignId, tab]);
  const {
    data: [conflicts, stats],
    loading,
    error,
    load,
  } = useLoaded({
    read,
    initial: NO_CONFLICTS,
    describe: (failure) => failureText(failure, "Failed to load conflicts"),
  });

  const shown = useMemo(() => filterConflicts(conflicts, type, agent), [conflicts, type, agent]);

  // The selection follows the filtered list: kept while listed, else its first.
  useEffect(() => {
    setSelectedId((current) =>
      current && shown.some((conflict) => conflict.id === current)
        ? current
        : (shown[0]?.id ?? null),
    );
  }, [shown]);

  const decided = () => {
    void load();
    onChanged();
  };

  return (
    <div className="flex flex-col gap-4">
      {stats && (
        <div className="grid grid-cols-2 gap-3 sm:grid-cols-3 xl:grid-cols-6">
          <Tile label="Total" value={stats.total} />
          <div className="flex items-center justify-center gap-2 rounded-lg border border-dashed border-border p-3">
            <HelpLink
              slug="reconciliation-and-conflicts"
              label="How conflicts are detected and resolved"
            />
            <FilteredCsvExport
              label="Conflicts CSV"
              hint="Conflicts with their resolutions"
              path={conflictsExportPath(campaignId, tab, type, agent)}
              fileName="conflicts.csv"
              can={can}
            />
          </div>
          <Tile label="Pending" value={stats.pending} />
          <Tile label="Auto-resolved" value={stats.auto_resolved} />
          <Tile label="Manual" value={stats.manual_resolved} />
          <Tile label="Diff agents" value={stats.different_agent} />
        </div>
      )}
      {error && <Notice tone="error">{error}</Notice>}
      <div className="grid gap-4 lg:grid-cols-[360px_minmax(0,1fr)]">
        <div className="flex min-w-0 flex-col gap-2">
          <TabStrip
            label="Conflict status"
            options={STATUS_TABS.map(({ key, label }) => ({ value: key, label }))}
            value={tab}
            onChange={setTab}
          />
          <div className="flex flex-wrap gap-2">
            <FilterSelect
              label="Filter by conflict type"
              value={type}
              onChange={setType}
              options={TYPE_FILTER}
            />
            <FilterSelect
              label="Filter by agent"
              value={agent}
              onChange={setAgent}
              options={AGENT_FILTER}
            />
          </div>
          {loading ? (
            <p role="status" className="p-4 text-sm text-muted-foreground">
              Loading conflicts…
            </p>
          ) : shown.length === 0 ? (
            <div className="flex flex-col gap-1 rounded-lg border border-dashed border-border p-6 text-center text-sm">
              <p className="font-medium">
                {tab === "pending" ? "No pending conflicts" : "No conflicts"}
              </p>
              <p className="text-muted-foreground">
                {tab === "pending"
                  ? "All submissions are consistent. Great work."
                  : "Nothing matches the current filters."}
              </p>
            </div>
          ) : (
            <ul aria-label="Conflicts" className="flex flex-col gap-1">
              {shown.map((conflict) => {
                const typeInfo = conflictTypeInfo(conflict.conflict_type);
                const status = conflictStatusInfo(conflict.status);
                const selected = conflict.id === selectedId;
                return (
                  <li key={conflict.id}>
                    <button
                      type="button"
                      aria-current={selected ? "true" : undefined}
                      data-conflict-id={conflict.id}
                      onClick={() => setSelectedId(conflict.id)}
                      className={cx(
                        "flex w-full cursor-pointer flex-col gap-1 rounded-md border px-3 py-2 text-left text-sm",
                        selected
                          ? "border-accent/50 bg-accent-soft"
                          : "border-border bg-card hover:bg-muted/60",
                      )}
                    >
                      <span className="flex flex-wrap items-center gap-1">
                        <StatusBadge tone={typeInfo.tone}>{typeInfo.label}</StatusBadge>
                        <StatusBadge tone={status.listTone}>{status.list}</StatusBadge>
                        {conflict.is_same_agent === true && (
                          <StatusBadge tone="neutral">Same agent</StatusBadge>
                        )}
                        {conflict.is_same_agent === false && (
                          <StatusBadge tone="error">Different agents</StatusBadge>
                        )}
                      </span>
                      <span className="truncate font-medium">
                        <bdi>{conflict.station_name || `Station #${conflict.station_id}`}</bdi>
                      </span>
                      <span className="flex justify-between gap-2 text-xs text-muted-foreground">
                        <span className="font-mono">{conflict.station_code}</span>
                        <span>{listAge(conflict.created_at)}</span>
                      </span>
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
        </div>
        <div className="min-w-0">
          {selectedId ? (
            <ConflictDetailPane
              key={selectedId}
              campaignId={campaignId}
              conflictId={selectedId}
              onDecided={decided}
            />
          ) : (
            <EmptyPanel>
              Select a conflict to see the side-by-side comparison and resolve it.
            </EmptyPanel>
          )}
        </div>
      </div>
    </div>
  );
}
