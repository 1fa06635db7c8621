// The reviewer pane's reads: the campaign, the OCR result and the station
// list together; the state follows the record (or why it cannot be shown).
import { useCallback, useEffect, useRef, useState } from "react";
import { getCampaign, type Campaign } from "../../campaigns";
import { listStations, type Station } from "../../stations";
import { getOcrResult, type OcrResult } from "../ocr";

export type RecordState =
  | { kind: "loading" }
  | { kind: "error"; message: string }
  | { kind: "not_found" }
  | { kind: "wrong_campaign"; record: OcrResult }
  | { kind: "ready"; record: OcrResult; campaign: Campaign | null; stations: Station[] };

const NOT_FOUND = /not\s?found/i;

function failureState(failure: unknown): RecordState {
  const status =
    failure instanceof Error && "status" in failure && typeof failure.status === "number"
      ? failure.status
      : undefined;
  const message = failure instanceof Error ? failure.message : "";
  if (status === 404 || NOT_FOUND.test(message)) return { kind: "not_found" };
  return { kind: "error", message: message || "Failed to load" };
}

export function useReviewRecord(campaignId: string, ocrId: string) {
  const [state, setState] = useState<RecordState>({ kind: "loading" });
  const serial = useRef(0);

  const load = useCallback(async () => {
    const mine = ++serial.current;
    setState({ kind: "loading" });
    const [campaign, record, stations] = await Promise.all([
      getCampaign(campaignId).catch(() => null),
      getOcrResult(ocrId).then(
        (value) => ({ value }),
        (failure: unknown) => ({ failure }),
      ),
      listStations(campaignId).catch((): Station[] => []),
    ]);
    if (mine !== serial.current) return; // another record was opened meanwhile
    if ("failure" in record) {
      setState(failureState(record.failure));
    } else if (record.value.campaign_id && record.value.campaign_id !== campaignId) {
      setState({ kind: "wrong_campaign", record: record.value });
    } else {
      setState({ kind: "ready", record: record.value, campaign, stations });
    }
  }, [campaignId, ocrId]);

  useEffect(() => {
    void load();
  }, [load]);

  return { state, reload: load };
}
