// The campaign's races for a section's race selector: the first is chosen
// until the user picks another; a failed read offers none.
import { useEffect, useState } from "react";
import { useCampaignChoice } from "../../shared";

export interface RaceChoice {
  id: string;
  label: string;
}

export function useRaceChoice(
  campaignId: string,
  load: (campaignId: string) => Promise<RaceChoice[]>,
): {
  races: RaceChoice[];
  race: string | undefined;
  setRace: (id: string) => void;
  ready: boolean;
} {
  const [state, setState] = useState<{ campaignId: string; races: RaceChoice[]; ready: boolean }>({
    campaignId,
    races: [],
    ready: false,
  });
  const [chosen, setChosen] = useCampaignChoice<string>(campaignId);
  useEffect(() => {
    let live = true;
    load(campaignId).then(
      (races) => live && setState({ campaignId, races, ready: true }),
      () => live && setState({ campaignId, races: [], ready: true }),
    );
    return () => {
      live = false;
    };
  }, [campaignId, load]);
  const races = state.campaignId === campaignId ? state.races : [];
  const ready = state.campaignId === campaignId && state.ready;
  // With one race or none, no race goes with the requests; a choice that is
  // not among this campaign's races counts as none.
  const race =
    races.length > 1
      ? (races.find((choice) => choice.id === chosen)?.id ?? races[0].id)
      : undefined;
  return { races, race, setRace: setChosen, ready };
}

export function RaceSelect({
  races,
  value,
  onChange,
}: {
  races: readonly RaceChoice[];
  value: string | undefined;
  onChange: (id: string) => void;
}) {
  if (races.length < 2) return null;
  return (
    <select
      aria-label="Race"
      value={value}
      onChange={(event) => onChange(event.target.value)}
      className="h-8 rounded-md border border-input bg-background px-2 text-sm"
    >
      {races.map((race) => (
        <option key={race.id} value={race.id}>
          {race.label}
        </option>
      ))}
    </select>
  );
}
