import { ArrowLeft } from "lucide-react";
import { useEffect } from "react";
import type { ReactNode } from "react";
import { useNavigate } from "react-router";
import { raceScope, useCampaign } from "../../campaigns";
import { Button, EmptyPanel, ErrorPanel } from "../../shared";
import type { AreaTally } from "../snapshot";
import { Breadcrumb } from "./Breadcrumb";
import type { Crumb } from "./Breadcrumb";
import { ChildrenTable } from "./ChildrenTable";
import { childLevel, currentArea, currentLevel, drillRoute } from "./drillPath";
import type { DrillLevel, DrillPair } from "./drillPath";
import { DrilldownSummary } from "./DrilldownSummary";
import { RaceSelect } from "./RaceSelect";
import type { RaceChoice } from "./RaceSelect";
import { StationDetail } from "./StationDetail";
import { nationalSummary, summaryOf } from "./tallyFigures";
import { fallbackName, useAreaNames, useDrilldown } from "./useDrilldown";

/** Escape belongs to whatever text the user is typing in. */
function typingIn(target: EventTarget | null): boolean {
  const element = target as HTMLElement | null;
  if (!element || typeof element.closest !== "function") return false;
  return Boolean(
    element.closest("input, textarea, select, [contenteditable='true'], [contenteditable='']"),
  );
}

/** Goes up one level on Escape while the path is not empty. */
function useEscapeUp(up: (() => void) | null) {
  useEffect(() => {
    if (!up) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented || typingIn(event.target)) return;
      up();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [up]);
}

const EMPTY_AREA =
  "No reported results yet - results appear here as agents submit Form 34A for this area.";

export function DrilldownBrowser({
  pairs,
  races,
  race,
  onRaceChange,
  racesReady,
  heatmap,
}: {
  pairs: readonly DrillPair[];
  races: readonly RaceChoice[];
  race: string | undefined;
  onRaceChange: (id: string) => void;
  racesReady: boolean;
  /** The national results heatmap, drawn in the national view only. */
  heatmap?: ReactNode;
}) {
  const { campaignId, campaign, loaded } = useCampaign();
  const navigate = useNavigate();
  const scope = raceScope(campaign);
  const level = currentLevel(pairs);
  const state = useDrilldown(campaignId, pairs, race, racesReady);
  const nameOf = useAreaNames(campaignId, pairs);
  const parentRoute = drillRoute(campaignId, pairs.slice(0, -1));
  useEscapeUp(pairs.length > 0 ? () => navigate(parentRoute) : null);

  const pending = !loaded && level === "national";
  const crumbs: Crumb[] = [
    { level: scope.level, label: scope.name, to: drillRoute(campaignId, []) },
    ...pairs.map((pair, index) => ({
      level: pair.level,
      label: nameOf(pair) ?? fallbackName(pair),
      to: drillRoute(campaignId, pairs.slice(0, index + 1)),
    })),
  ];

  const last = pairs[pairs.length - 1];
  let title: string;
  if (level === "station")
    title =
      (state.status === "station" && state.tally?.area_name) ||
      nameOf(last) ||
      `Station ${currentArea(pairs)}`;
  else if (level === "national") title = scope.name;
  else title = (state.status === "area" && state.view.area_name) || scope.name;
  const description =
    level === "national"
      ? `Aggregated parallel vote count. Drill from the ${scope.name} total down to any polling station.`
      : level === "station"
        ? "Reported result for this polling station."
        : "Results for this area. Select a row to drill down a level.";

  const drillInto = (row: AreaTally) => {
    const next = (row.level as DrillLevel) || childLevel(level);
    if (!next || next === ("national" as string)) return;
    navigate(drillRoute(campaignId, [...pairs, { level: next, id: row.area_id }]));
  };

  let body: ReactNode;
  if (state.status === "loading") {
    body = (
      <p
        data-testid="drilldown-loading"
        role="status"
        className="py-8 text-sm text-muted-foreground"
      >
        Loading results…
      </p>
    );
  } else if (state.status === "error") {
    body = (
      <div data-testid="drilldown-error">
        <ErrorPanel message={state.message} />
      </div>
    );
  } else if (state.status === "station") {
    body = state.tally ? (
      <StationDetail
        tally={state.tally}
        stationId={currentArea(pairs)}
        siblings={state.siblings}
        siblingRoute={(sibling) =>
          drillRoute(campaignId, [...pairs.slice(0, -1), { level: "station", id: sibling.area_id }])
        }
      />
    ) : (
      <div data-testid="drilldown-empty">
        <EmptyPanel>No results reported for this station yet.</EmptyPanel>
      </div>
    );
  } else {
    const { view } = state;
    const summary = view.parent
      ? summaryOf(view.parent)
      : level === "national" && view.children.length > 0
        ? nationalSummary(view.children)
        : null;
    body =
      summary || view.children.length > 0 ? (
        <div className="flex flex-col gap-6">
          {summary && <DrilldownSummary summary={summary} />}
          {level === "national" && heatmap}
          {view.children.length > 0 && (
            <ChildrenTable
              level={view.children[0].level || childLevel(level) || "area"}
              rows={view.children}
              onDrill={drillInto}
            />
          )}
        </div>
      ) : (
        <div data-testid="drilldown-empty" className="flex flex-col gap-6">
          <EmptyPanel>{EMPTY_AREA}</EmptyPanel>
          {level === "national" && heatmap}
        </div>
      );
  }

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-start justify-between gap-3">
        <div className="flex min-w-0 flex-col gap-1.5">
          {pending ? (
            <div data-testid="drilldown-title-pending" aria-hidden className="flex flex-col gap-2">
              <div className="h-4 w-40 animate-pulse rounded bg-muted" />
              <div className="h-6 w-56 animate-pulse rounded bg-muted" />
            </div>
          ) : (
            <>
              <Breadcrumb crumbs={crumbs} />
              <h1 className="text-xl font-semibold tracking-tight">{title}</h1>
            </>
          )}
          <p className="text-sm text-muted-foreground">{description}</p>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <RaceSelect races={races} value={race} onChange={onRaceChange} />
          {pairs.length > 0 && (
            <Button
              variant="outline"
              size="sm"
              data-testid="drilldown-back"
              aria-label="Back one level"
              onClick={() => navigate(parentRoute)}
            >
              <ArrowLeft className="size-3.5" aria-hidden />
              Back
            </Button>
          )}
        </div>
      </div>
      {body}
    </div>
  );
}
