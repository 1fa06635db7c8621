// Loads what the drilldown browser shows for the current path and race: the
// area's view, or for a station its tally and the ward's other stations.
import { useCallback, useEffect, useRef, useState } from "react";
import type { AreaTally } from "../snapshot";
import { currentArea, currentLevel, levelTitle } from "./drillPath";
import type { DrillPair } from "./drillPath";
import { fetchDrilldownView, fetchTallyArea } from "./sectionApi";
import type { DrilldownView } from "./sectionApi";

export type DrilldownState =
  | { status: "loading" }
  | { status: "error"; message: string }
  | { status: "area"; view: DrilldownView }
  | { status: "station"; tally: AreaTally | null; siblings: AreaTally[] };

const messageOf = (error: unknown) =>
  error instanceof Error && error.message ? error.message : "Failed to load";

async function loadStation(
  campaignId: string,
  pairs: readonly DrillPair[],
  race: string | undefined,
): Promise<DrilldownState> {
  const tally = await fetchTallyArea(campaignId, "station", currentArea(pairs), race);
  const ward = pairs.find((pair) => pair.level === "ward");
  let siblings: AreaTally[] = [];
  if (ward) {
    try {
      siblings = (await fetchDrilldownView(campaignId, { level: "ward", areaId: ward.id, race }))
        .children;
    } catch {
      // Without the ward's list there is no sibling navigation.
    }
  }
  return { status: "station", tally: tally.self, siblings };
}

/** The view for a path; reloads whenever the path, the race or `reloadKey` changes. */
export function useDrilldown(
  campaignId: string,
  pairs: readonly DrillPair[],
  race: string | undefined,
  ready: boolean,
): DrilldownState {
  const [state, setState] = useState<DrilldownState>({ status: "loading" });
  const pathKey = pairs.map((pair) => `${pair.level}/${pair.id}`).join("/");
  useEffect(() => {
    if (!ready) return;
    let live = true;
    setState({ status: "loading" });
    const level = currentLevel(pairs);
    const load: Promise<DrilldownState> =
      level === "station"
        ? loadStation(campaignId, pairs, race)
        : fetchDrilldownView(
            campaignId,
            level === "national" ? { race } : { level, areaId: currentArea(pairs), race },
          ).then((view) => ({ status: "area", view }));
    load.then(
      (next) => live && setState(next),
      (error: unknown) => live && setState({ status: "error", message: messageOf(error) }),
    );
    return () => {
      live = false;
    };
    // pathKey stands for the content of the pairs.
  }, [campaignId, pathKey, race, ready]);
  return state;
}

/** The fallback for a name that could not be looked up: "County 47". */
export function fallbackName(pair: DrillPair): string {
  return `${levelTitle(pair.level)} ${pair.id}`;
}

async function lookUpName(campaignId: string, pair: DrillPair): Promise<string> {
  if (pair.level === "station") {
    const tally = await fetchTallyArea(campaignId, "station", pair.id);
    return tally.self?.area_name || `Station ${pair.id}`;
  }
  const view = await fetchDrilldownView(campaignId, { level: pair.level, areaId: pair.id });
  return view.area_name || `${pair.level} ${pair.id}`;
}

/**
 * Names of the path's pairs, looked up without race and kept for the visit.
 * A failed lookup names the pair "<Level> <id>".
 */
export function useAreaNames(
  campaignId: string,
  pairs: readonly DrillPair[],
): (pair: DrillPair) => string | undefined {
  const known = useRef(new Map<string, string>());
  const [, setVersion] = useState(0);
  const pathKey = pairs.map((pair) => `${pair.level}/${pair.id}`).join("/");
  useEffect(() => {
    let live = true;
    (async () => {
      for (const pair of pairs) {
        const key = `${campaignId}|${pair.level}/${pair.id}`;
        if (known.current.has(key)) continue;
        let name: string;
        try {
          name = await lookUpName(campaignId, pair);
        } catch {
          name = fallbackName(pair);
        }
        known.current.set(key, name);
        if (live) setVersion((version) => version + 1);
      }
    })();
    return () => {
      live = false;
    };
  }, [campaignId, pathKey]);
  return useCallback(
    (pair: DrillPair) => known.current.get(`${campaignId}|${pair.level}/${pair.id}`),
    [campaignId],
  );
}
