import { useCallback } from "react";
import { useParams } from "react-router";
import { getCampaign } from "../campaignApi";
import { useCampaign, useCapabilities } from "../contexts";
import { RacesView, type RacesCampaign } from "./RacesView";

const RACE_ACCENTS: Record<string, string> = {
  president: "#475569",
  mp: "#059669",
  mca: "#A8742A",
  governor: "#2563EB",
  senator: "#CA8A04",
  woman_rep: "#7C3AED",
};

function raceAccent(raceType: string): string {
  return RACE_ACCENTS[raceType] ?? "#475569";
}

function planBadge(campaign: RacesCampaign | null) {
  const party = campaign?.plan_tier === "party";
  return (
    <span
      className={
        party
          ? "rounded-full bg-primary px-2 py-0.5 text-xs font-medium text-primary-foreground"
          : "rounded-full bg-secondary px-2 py-0.5 text-xs font-medium text-secondary-foreground"
      }
    >
      {party ? "Party plan" : "Candidate plan"}
    </span>
  );
}

/** The route screen "/campaigns/:campaignId/races". */
export function RacesScreen() {
  const { campaignId = "" } = useParams();
  // The campaign and the capabilities come from the shell, which retries a
  // membership read that failed; the screen only reloads the record.
  const { campaign } = useCampaign();
  const { has } = useCapabilities();
  const loadCampaign = useCallback(() => getCampaign(campaignId), [campaignId]);
  return (
    <RacesView
      key={campaignId}
      campaignId={campaignId}
      campaign={campaign}
      loadCampaign={loadCampaign}
      has={has}
      raceAccent={raceAccent}
      planBadge={planBadge}
    />
  );
}
