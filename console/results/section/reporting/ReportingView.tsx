import { Map as MapIcon, Hexagon, Table2 } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import type { ReactNode } from "react";
import { useCampaign } from "../../../campaigns";
import { Button, ErrorPanel, useChartView, useTheme, ViewSwitcher } from "../../../shared";
import type { ViewOption } from "../../../shared";
import { Card, Tile } from "../../dashboard/Card";
import { RaceSelect, useRaceChoice } from "../RaceSelect";
import type { RaceChoice } from "../RaceSelect";
import { fetchCoverage, fetchRacesOverview } from "../sectionApi";
import type { Coverage, CoverageArea, CoverageLevel } from "../sectionApi";
import { boundariesExist } from "../../maps/boundaryFiles";
import { DrillMap } from "../../maps/lazyMaps";
import { areaPalette } from "../areaColours";
import { areaValue, coverageTiles, nextCoverageLevel, shortPercent } from "./coverageFigures";
import { CoverageLegend } from "./CoverageLegend";
import { CoverageTable } from "./CoverageTable";
import { Tilegram } from "./Tilegram";
import { WardStationGrid } from "./WardStationGrid";

type GeoView = "map" | "tilegram" | "table";
const GEO_VIEWS: readonly GeoView[] = ["map", "tilegram", "table"];
const NO_BOUNDARIES = "Boundary polygons are not available for this level yet";
const MAP_FAILED = "The map could not be drawn, so the tilegram stands in for it.";

async function overviewChoices(campaignId: string): Promise<RaceChoice[]> {
  return (await fetchRacesOverview(campaignId)).map((race) => ({
    id: race.campaign_race_id,
    label: race.label || race.race_type,
  }));
}

interface Place {
  level: CoverageLevel;
  parent?: string;
}

type CoverageLoad =
  | { status: "loading" }
  | { status: "error"; message: string }
  | { status: "done"; coverage: Coverage; place: Place };

function useCoverage(campaignId: string, place: Place, race: string | undefined, ready: boolean) {
  const [load, setLoad] = useState<CoverageLoad>({ status: "loading" });
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    if (!ready) return;
    let live = true;
    fetchCoverage(campaignId, { level: place.level, parent: place.parent, race }).then(
      (coverage) => live && setLoad({ status: "done", coverage, place }),
      (error: unknown) =>
        live &&
        setLoad({
          status: "error",
          message:
            error instanceof Error && error.message ? error.message : "Failed to fetch coverage",
        }),
    );
    return () => {
      live = false;
    };
  }, [campaignId, place, race, ready, attempt]);
  return { load, retry: useCallback(() => setAttempt((n) => n + 1), []) };
}

function useBoundaries(place: Place): boolean | null {
  const [known, setKnown] = useState<{ key: string; exists: boolean } | null>(null);
  const key = `${place.level}|${place.parent ?? ""}`;
  useEffect(() => {
    let live = true;
    boundariesExist(place.level, place.parent).then((exists) => live && setKnown({ key, exists }));
    return () => {
      live = false;
    };
  }, [key, place.level, place.parent]);
  return known?.key === key ? known.exists : null;
}

function CoverageTiles({ coverage }: { coverage: Coverage }) {
  return (
    <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
      {coverageTiles(coverage).map((tile) => (
        <Tile
          key={tile.label}
          label={tile.label}
          value={shortPercent(tile.part, tile.whole)}
          note={
            tile.whole > 0
              ? `${tile.part.toLocaleString("en-KE")} of ${tile.whole.toLocaleString("en-KE")} ${tile.unit}`
              : "unlocks when data arrives"
          }
        />
      ))}
    </div>
  );
}

/** Which polling stations have sent results, by area, down to one ward's stations. */
export function ReportingView() {
  const { campaignId } = useCampaign();
  const palette = areaPalette(useTheme().resolved);
  const races = useRaceChoice(campaignId, overviewChoices);
  const [place, setPlace] = useState<Place>({ level: "county" });
  const [navigated, setNavigated] = useState(false);
  const [ward, setWard] = useState<CoverageArea | null>(null);
  const { load, retry } = useCoverage(campaignId, place, races.race, races.ready);
  const boundaries = useBoundaries(place);
  // The place whose map gave up; its tilegram then carries its own legend.
  const [mapFailedAt, setMapFailedAt] = useState<Place | null>(null);
  const [storedView, setView] = useChartView<GeoView>(
    `${campaignId}.coverage.geo`,
    GEO_VIEWS,
    "map",
  );

  // First visit: a scope with a single area opens one level down, on that area.
  useEffect(() => {
    if (navigated || load.status !== "done" || load.place !== place) return;
    const next = nextCoverageLevel(place.level);
    const only = load.coverage.territorial;
    if (next && only.length === 1) setPlace({ level: next, parent: only[0].code });
  }, [load, navigated, place]);

  const select = (area: CoverageArea) => {
    setNavigated(true);
    setWard(null);
    const next = nextCoverageLevel(place.level);
    if (next) setPlace({ level: next, parent: area.code });
    else setWard(area);
  };
  const backToCounties = () => {
    setNavigated(true);
    setWard(null);
    setPlace({ level: "county" });
  };

  const header = (
    <div className="flex flex-wrap items-start justify-between gap-3">
      <div>
        <h1 className="text-xl font-semibold tracking-tight">Reporting</h1>
        <p className="text-sm text-muted-foreground">
          Which polling stations have sent results, and which have not.
        </p>
      </div>
      <RaceSelect races={races.races} value={races.race} onChange={races.setRace} />
    </div>
  );

  if (load.status === "loading")
    return (
      <div className="flex flex-col gap-4">
        {header}
        <div className="h-[420px]" aria-busy="true" />
      </div>
    );
  if (load.status === "error")
    return (
      <div className="flex flex-col gap-4">
        {header}
        <ErrorPanel message={load.message} onRetry={retry} />
      </div>
    );

  const { coverage } = load;
  const level = load.place.level;
  const view: GeoView = storedView === "map" && boundaries === false ? "tilegram" : storedView;
  const views: ViewOption<GeoView>[] = [
    { value: "map", label: "Map", Icon: MapIcon, disabled: !boundaries, reason: NO_BOUNDARIES },
    { value: "tilegram", label: "Tilegram", Icon: Hexagon },
    { value: "table", label: "Table", Icon: Table2 },
  ];
  const tilegramBlock = (
    <div className="flex flex-col gap-4">
      <Tilegram level={level} areas={coverage.territorial} onSelect={select} />
      <CoverageTable areas={coverage.territorial} onSelect={select} />
    </div>
  );
  let shown: ReactNode;
  if (view === "table") shown = <CoverageTable areas={coverage.territorial} onSelect={select} />;
  else if (view === "map" && boundaries === null)
    shown = <div className="h-[420px]" aria-busy="true" />;
  else if (view === "map")
    shown = (
      <div data-testid="drill-map" className="flex flex-col gap-2">
        <DrillMap
          level={level}
          parent={load.place.parent}
          areas={coverage.territorial}
          valueOf={areaValue}
          palette={palette}
          onSelect={select}
          fallback={
            <div className="flex flex-col gap-2">
              <p role="status" className="text-xs text-muted-foreground">
                {MAP_FAILED}
              </p>
              {tilegramBlock}
            </div>
          }
          onFail={() => setMapFailedAt(load.place)}
        />
        {mapFailedAt !== load.place && <CoverageLegend palette={palette} hatched={false} />}
      </div>
    );
  else shown = tilegramBlock;

  return (
    <div className="flex flex-col gap-4">
      {header}
      <CoverageTiles coverage={coverage} />
      <Card
        title={`Coverage by ${level}`}
        actions={
          <>
            {load.place.parent !== undefined && (
              <Button variant="outline" size="sm" onClick={backToCounties}>
                Back to counties
              </Button>
            )}
            <ViewSwitcher
              views={views}
              value={view}
              onChange={(next) => {
                // A map shown again gets a fresh try.
                setMapFailedAt(null);
                setView(next);
              }}
              label="Coverage view"
            />
          </>
        }
      >
        {shown}
      </Card>
      {ward && (
        <WardStationGrid
          campaignId={campaignId}
          ward={ward}
          race={races.race}
          onClose={() => setWard(null)}
        />
      )}
      {coverage.special.length > 0 && (
        <Card title="Special areas">
          <p className="-mt-2 text-sm text-muted-foreground">
            Diaspora and prison voting have no map boundary. They are counted in every total above.
          </p>
          <CoverageTable areas={coverage.special} />
        </Card>
      )}
    </div>
  );
}
