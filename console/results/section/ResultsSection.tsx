import * as Tabs from "@radix-ui/react-tabs";
import { useMemo, useState } from "react";
import { useParams } from "react-router";
import { listRaces, useCampaign } from "../../campaigns";
import { DrilldownBrowser } from "./DrilldownBrowser";
import { parseDrillPath } from "./drillPath";
import { useRaceChoice } from "./RaceSelect";
import type { RaceChoice } from "./RaceSelect";
import { ReportingView } from "./reporting/ReportingView";
import { ResultsHeatmap } from "./heatmap/ResultsHeatmap";

async function raceChoices(campaignId: string): Promise<RaceChoice[]> {
  return (await listRaces(campaignId)).races.map((race) => ({ id: race.id, label: race.label }));
}

const TAB_CLASS =
  "cursor-pointer rounded-sm px-3 py-1 text-sm text-muted-foreground transition-colors hover:text-foreground data-[state=active]:bg-tab-pill data-[state=active]:text-foreground data-[state=active]:shadow-sm";

/** The Results section: the drilldown with its heatmap, and reporting coverage. */
export function ResultsSection() {
  const { campaignId } = useCampaign();
  const splat = useParams()["*"];
  const pairs = useMemo(() => parseDrillPath(splat), [splat]);
  const [tab, setTab] = useState("results");
  const races = useRaceChoice(campaignId, raceChoices);
  return (
    <Tabs.Root
      value={tab}
      onValueChange={setTab}
      className="flex flex-col gap-5 px-4 pt-5 pb-6 lg:px-6"
    >
      <Tabs.List
        aria-label="Results view"
        className="inline-flex w-fit rounded-md bg-tab-track p-0.5"
      >
        <Tabs.Trigger value="results" className={TAB_CLASS}>
          Results
        </Tabs.Trigger>
        <Tabs.Trigger value="reporting" className={TAB_CLASS}>
          Reporting
        </Tabs.Trigger>
      </Tabs.List>
      <Tabs.Content
        value="results"
        className="rounded-md focus-visible:ring-2 focus-visible:ring-ring focus-visible:outline-none"
      >
        <DrilldownBrowser
          pairs={pairs}
          races={races.races}
          race={races.race}
          onRaceChange={races.setRace}
          racesReady={races.ready}
          heatmap={<ResultsHeatmap />}
        />
      </Tabs.Content>
      <Tabs.Content
        value="reporting"
        className="rounded-md focus-visible:ring-2 focus-visible:ring-ring focus-visible:outline-none"
      >
        <ReportingView />
      </Tabs.Content>
    </Tabs.Root>
  );
}
