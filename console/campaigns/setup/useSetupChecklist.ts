// The setup card's data: loaded when the card opens and again whenever the
// window regains focus; skips shown at once and saved one at a time, with
// the earlier checklist restored when a save fails.
import { useCallback, useEffect, useRef, useState } from "react";
import { toggledSkips, type SetupChecklist } from "./checklist";
import { loadSetupChecklist, saveSetupSkips } from "./checklistApi";

export interface SetupChecklistState {
  checklist: SetupChecklist | null;
  loadFailed: boolean;
  saveError: string | null;
  saving: boolean;
  reload: () => void;
  /** Marks a step as not needed (skip) or needed again (undo); ignored while a save runs. */
  setSkipped: (key: string, skip: boolean) => void;
}

function messageOf(failure: unknown, fallback: string): string {
  return failure instanceof Error && failure.message ? failure.message : fallback;
}

export function useSetupChecklist(campaignId: string, enabled: boolean): SetupChecklistState {
  const [checklist, setChecklist] = useState<SetupChecklist | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  // Answers for a closed card, another campaign or an older load are dropped.
  const live = useRef({ open: true, campaignId, load: 0 });
  const savingRef = useRef(false);
  const checklistRef = useRef<SetupChecklist | null>(null);
  checklistRef.current = checklist;

  const reload = useCallback(() => {
    const ticket = ++live.current.load;
    const forCampaign = campaignId;
    loadSetupChecklist(forCampaign).then(
      (answer) => {
        if (
          !live.current.open ||
          live.current.campaignId !== forCampaign ||
          live.current.load !== ticket
        )
          return;
        setChecklist(answer);
        setLoadFailed(false);
      },
      () => {
        if (
          !live.current.open ||
          live.current.campaignId !== forCampaign ||
          live.current.load !== ticket
        )
          return;
        setLoadFailed(true);
      },
    );
  }, [campaignId]);

  useEffect(() => {
    live.current = { open: true, campaignId, load: live.current.load };
    setChecklist(null);
    setLoadFailed(false);
    setSaveError(null);
    if (!enabled) return;
    reload();
    const onFocus = () => reload();
    window.addEventListener("focus", onFocus);
    return () => {
      live.current.open = false;
      window.removeEventListener("focus", onFocus);
    };
  }, [campaignId, enabled, reload]);

  const setSkipped = useCallback(
    (key: string, skip: boolean) => {
      const before = checklistRef.current;
      if (savingRef.current || !before) return;
      const skipped = toggledSkips(before.skipped, key, skip);
      const forCampaign = campaignId;
      savingRef.current = true;
      setSaving(true);
      setSaveError(null);
      setChecklist({ ...before, skipped });
      // A load that started before the save must not overwrite what the save answers.
      live.current.load++;
      saveSetupSkips(forCampaign, skipped)
        .then(
          (answer) => {
            if (!live.current.open || live.current.campaignId !== forCampaign) return;
            setChecklist(answer);
          },
          (failure: unknown) => {
            if (!live.current.open || live.current.campaignId !== forCampaign) return;
            setChecklist(before);
            setSaveError(messageOf(failure, "Could not save that"));
          },
        )
        .finally(() => {
          savingRef.current = false;
          if (live.current.open) setSaving(false);
        });
    },
    [campaignId],
  );

  return { checklist, loadFailed, saveError, saving, reload, setSkipped };
}
