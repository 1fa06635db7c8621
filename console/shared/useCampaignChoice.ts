// A choice that belongs to one campaign (the race picked on the dashboard,
// the results section or the export filter): it reads as unset as soon as
// the campaign changes, so no request ever pairs one campaign with another
// campaign's race.
import { useCallback, useState } from "react";

export function useCampaignChoice<T>(
  campaignId: string,
): [T | undefined, (value: T | undefined) => void] {
  const [state, setState] = useState<{ campaignId: string; value: T | undefined }>({
    campaignId,
    value: undefined,
  });
  // A new campaign starts afresh (also on coming back to an earlier one).
  if (state.campaignId !== campaignId) setState({ campaignId, value: undefined });
  const value = state.campaignId === campaignId ? state.value : undefined;
  const choose = useCallback(
    (next: T | undefined) => setState({ campaignId, value: next }),
    [campaignId],
  );
  return [value, choose];
}
