import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";
import { useParams } from "react-router";
import { Button, useCampaignChoice, useNow } from "../../shared";
import { ExportSheet } from "../exports/ExportSheet";
import { managerActions } from "./actionQueue";
import type { MobilizationOverview, QueueSnapshot, SetupChecklist } from "./actionQueue";
import { ActionQueuePanel } from "./ActionQueuePanel";
import { registerCandidateColours } from "./candidateColours";
import { CandidateSharesPanel } from "./CandidateSharesPanel";
import { CountingTiles } from "./CountingTiles";
import {
  FeedErrorBanner,
  OfflineNotice,
  useDashboardCacheStatus,
  useOnline,
} from "./DashboardBanners";
import {
  fetchAdvisor,
  fetchCampaign,
  fetchCandidates,
  fetchDrilldown,
  fetchMobilizationOverview,
  fetchPolls,
  fetchProjection,
  fetchRaces,
  fetchSetupChecklist,
} from "./dashboardApi";
import type { CampaignRecord } from "./dashboardApi";
import { CountdownBadge, DashboardHeader } from "./DashboardHeader";
import { InsightsPanel } from "./InsightsPanel";
import { campaignPhase, daysToElection } from "./phase";
import { PollSection } from "./PollCard";
import { AfterElectionCard, CountdownCard, MobilizationTiles } from "./PreElection";
import { ProjectionsPanel } from "./ProjectionsPanel";
import { candidateShares } from "./shares";
import type { Drilldown, Insight, Poll, Projection, RaceOption, TallyVotes } from "./types";

/** The snapshot as the dashboard reads it. */
export interface DashboardSnapshotView extends QueueSnapshot {
  county_tallies: readonly TallyVotes[];
}

export interface DashboardFeedView {
  data: DashboardSnapshotView | null;
  connected: boolean;
  error: string | null;
  refresh: () => Promise<void> | void;
}

export interface DashboardScreenProps {
  /** The live dashboard feed for a campaign and the chosen race. */
  useFeed: (campaignId: string, raceId?: string) => DashboardFeedView;
  /** Whether the user holds a campaign capability. */
  can: (capability: string) => boolean;
  /** The campaign's race badge (shown with one race or none). */
  raceBadge?: (campaign: CampaignRecord | null) => ReactNode;
  /** The setup checklist card. */
  checklistCard?: ReactNode;
}

const NO_INSIGHTS: Insight[] = [];

function scopeOf(campaign: CampaignRecord | null): string {
  if (!campaign) return "Command centre";
  const area = campaign.ward_name || campaign.constituency_name || campaign.county_name || "Kenya";
  return `${area} campaign`;
}

/** Runs `load` on opening and whenever `key` changes; silent failures keep the last result. */
function useSilentLoad<T>(
  key: string | null,
  load: () => Promise<T>,
): [T | null, boolean, () => void] {
  const [value, setValue] = useState<T | null>(null);
  const [loading, setLoading] = useState(false);
  const [tick, setTick] = useState(0);
  const loadRef = useRef(load);
  loadRef.current = load;
  useEffect(() => {
    if (key === null) return;
    let current = true;
    setLoading(true);
    loadRef
      .current()
      .then((answer) => current && setValue(answer))
      .catch(() => undefined)
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [key, tick]);
  return [value, loading, useCallback(() => setTick((n) => n + 1), [])];
}

export function DashboardScreen({ useFeed, can, raceBadge, checklistCard }: DashboardScreenProps) {
  const { campaignId = "" } = useParams();
  const now = useNow(60_000);
  const [campaign, setCampaign] = useState<CampaignRecord | null>(null);
  // The race list and the picked race belong to the campaign they came with.
  const [raceList, setRaceList] = useState<{ campaignId: string; races: RaceOption[] }>({
    campaignId,
    races: [],
  });
  const races = raceList.campaignId === campaignId ? raceList.races : [];
  const [pickedRace, setPickedRace] = useCampaignChoice<string>(campaignId);
  const [exportOpen, setExportOpen] = useState(false);

  useEffect(() => {
    let current = true;
    setCampaign(null);
    fetchCampaign(campaignId)
      .then((answer) => current && setCampaign(answer))
      .catch(() => undefined);
    fetchRaces(campaignId)
      .then(async (list) => {
        if (!current) return;
        setRaceList({ campaignId, races: list });
        const ballots = await Promise.all(
          list.map((race) => fetchCandidates(campaignId, race.id).catch(() => [])),
        );
        registerCandidateColours(ballots.flat());
      })
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, [campaignId]);

  // With more than one race the picked one (else the first); otherwise no race filter.
  const raceId =
    races.length > 1
      ? (races.find((race) => race.id === pickedRace)?.id ?? races[0].id)
      : undefined;
  const feed = useFeed(campaignId, raceId);
  const snapshot = feed.data;

  const [arrivedAt, setArrivedAt] = useState<number | null>(null);
  useEffect(() => {
    if (snapshot) setArrivedAt(Date.now());
  }, [snapshot]);

  const raceKey = `${campaignId}|${raceId ?? ""}`;
  const [drilldown] = useSilentLoad<Drilldown>(raceKey, () => fetchDrilldown(campaignId, raceId));
  const [advisor, advisorLoading, reloadAdvisor] = useSilentLoad(raceKey, () =>
    fetchAdvisor(campaignId),
  );
  const [projection, projectionLoading, reloadProjection] = useSilentLoad<Projection>(raceKey, () =>
    fetchProjection(campaignId, raceId),
  );
  const [polls] = useSilentLoad(campaignId, () => fetchPolls(campaignId));
  const poll: Poll | null = polls?.polls.find((p) => p.results.length > 0) ?? null;

  const phase = campaignPhase({
    campaign,
    submissionsTotal: snapshot ? snapshot.submissions.total : null,
    now: new Date(now),
  });
  const preKey = phase === "pre" ? campaignId : null;
  const [overview] = useSilentLoad<MobilizationOverview>(preKey, () =>
    fetchMobilizationOverview(campaignId),
  );
  const [checklist] = useSilentLoad<SetupChecklist>(preKey, () => fetchSetupChecklist(campaignId));

  const online = useOnline();
  const cache = useDashboardCacheStatus(campaignId, online);
  const refresh = useCallback(() => void feed.refresh(), [feed]);

  const actions = useMemo(
    () => managerActions({ campaignId, phase, campaign, checklist, overview, snapshot }),
    [campaignId, phase, campaign, checklist, overview, snapshot],
  );
  const shares = useMemo(
    () =>
      candidateShares(
        drilldown?.parent?.candidate_votes,
        (snapshot?.county_tallies ?? []).map((tally) => tally.candidate_votes),
      ),
    [drilldown, snapshot],
  );
  const insights: Insight[] = advisor?.insights ?? NO_INSIGHTS;
  const days = daysToElection(campaign?.election_date, new Date(now));
  const canExport = can("export");
  const openInsights = () =>
    document.getElementById("insights")?.scrollIntoView({ behavior: "smooth" });

  return (
    <div className="flex flex-col gap-4 px-4 pt-5 pb-6 lg:px-6" data-phase={phase}>
      <DashboardHeader
        title={campaign?.name || "Campaign Command Centre"}
        scope={scopeOf(campaign)}
        races={races}
        raceId={raceId}
        onRaceChange={setPickedRace}
        raceBadge={raceBadge?.(campaign) ?? null}
        connected={feed.connected}
        updatedAt={arrivedAt}
        countdown={
          phase !== "pre" && days !== null && campaign?.election_date ? (
            <CountdownBadge days={days} electionDate={campaign.election_date} />
          ) : null
        }
        canExport={canExport}
        onExport={() => setExportOpen(true)}
        onRefresh={refresh}
      />

      {!online && cache && <OfflineNotice savedAt={cache.cachedAt} onRetry={refresh} now={now} />}
      {feed.error && <FeedErrorBanner hasSnapshot={snapshot !== null} onRetry={refresh} />}

      {phase === "pre" ? (
        <>
          <CountdownCard
            campaignId={campaignId}
            electionDate={campaign?.election_date}
            canSetDate={can("campaign.settings")}
            now={new Date(now)}
          />
          {checklistCard}
          {overview && <MobilizationTiles campaignId={campaignId} overview={overview} />}
          <ActionQueuePanel
            actions={actions}
            emptyText="Nothing needs attention. Setup is complete and no drive or data-quality flag is waiting on you."
          />
        </>
      ) : (
        <>
          {phase === "post" ? (
            <AfterElectionCard
              campaignId={campaignId}
              exportButton={
                canExport ? (
                  <Button variant="outline" size="sm" onClick={() => setExportOpen(true)}>
                    Export
                  </Button>
                ) : null
              }
            />
          ) : (
            checklistCard
          )}
          {snapshot && <CountingTiles snapshot={snapshot} />}
          {snapshot && (
            <ActionQueuePanel
              actions={actions}
              emptyText={`Nothing needs attention. ${snapshot.alert_summary.unresolved} unresolved anomalies, ${snapshot.pending_conflicts} conflicts.`}
              onOpenInsights={openInsights}
              side={<CandidateSharesPanel shares={shares} />}
            />
          )}
          <ProjectionsPanel
            campaignId={campaignId}
            projection={projection}
            loading={projectionLoading}
            onRefresh={reloadProjection}
          />
        </>
      )}

      {poll && <PollSection campaignId={campaignId} poll={poll} />}
      <InsightsPanel
        campaignId={campaignId}
        insights={insights}
        loading={advisorLoading}
        onRefresh={reloadAdvisor}
      />

      {canExport && (
        <ExportSheet
          open={exportOpen}
          onOpenChange={setExportOpen}
          campaignId={campaignId}
          raceId={raceId}
          countyTallies={snapshot?.county_tallies ?? []}
        />
      )}
    </div>
  );
}
