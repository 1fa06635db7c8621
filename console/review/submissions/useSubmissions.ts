// The submissions screen's three reads, issued together on opening and on
// every refresh; only the OCR result list can fail the load.
import { useCallback, useEffect, useRef, useState } from "react";
import {
  fetchStationLookup,
  fetchSubmissionVolume,
  listOcrResults,
  type OcrResult,
  type StationLookupEntry,
  type VolumeHour,
} from "../ocr";

export const RESULT_LIMIT = 1000;

export interface SubmissionsData {
  results: OcrResult[];
  total: number;
  stations: StationLookupEntry[];
  hours: VolumeHour[];
}

export type SubmissionsState =
  { kind: "loading" } | { kind: "error" } | ({ kind: "ready" } & SubmissionsData);

export function useSubmissions(campaignId: string) {
  const [state, setState] = useState<SubmissionsState>({ kind: "loading" });
  const serial = useRef(0);

  const load = useCallback(async () => {
    const mine = ++serial.current;
    setState({ kind: "loading" });
    const [list, stations, hours] = await Promise.all([
      listOcrResults(campaignId, { limit: RESULT_LIMIT }).catch(() => null),
      fetchStationLookup(campaignId).catch((): StationLookupEntry[] => []),
      fetchSubmissionVolume(campaignId).catch((): VolumeHour[] => []),
    ]);
    if (mine !== serial.current) return; // a newer load replaced this one
    if (!list) {
      setState({ kind: "error" });
      return;
    }
    setState({
      kind: "ready",
      results: list.results,
      total: list.count ?? list.results.length,
      stations,
      hours,
    });
  }, [campaignId]);

  useEffect(() => {
    void load();
  }, [load]);

  return { state, reload: load };
}
