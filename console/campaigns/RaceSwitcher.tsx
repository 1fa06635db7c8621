import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { Check, ChevronsUpDown } from "lucide-react";
import { useEffect, useState } from "react";
import { useNavigate } from "react-router";
import { raceLabel, type Campaign } from "./campaign";
import { listCampaigns } from "./campaignApi";

/** The races of the campaign's party slate, read from the campaign list (none without a party). */
const NO_RACES: Campaign[] = [];

export function useSlateRaces(campaign: Campaign | null): Campaign[] {
  const partyId = campaign?.party_account_id;
  const [races, setRaces] = useState<{ partyId: string; races: Campaign[] } | null>(null);
  useEffect(() => {
    if (!partyId) return;
    let wanted = true;
    listCampaigns().then(
      ({ campaigns }) =>
        wanted &&
        setRaces({
          partyId,
          races: campaigns.filter((other) => other.party_account_id === partyId),
        }),
      () => undefined,
    );
    return () => {
      wanted = false;
    };
  }, [partyId]);
  // The same empty list every time, so that the sidebar's memo holds.
  return partyId && races?.partyId === partyId ? races.races : NO_RACES;
}

export function RaceSwitcher({
  campaign,
  races,
  name,
  section,
}: {
  campaign: Campaign;
  races: Campaign[];
  name: string;
  section: string;
}) {
  const navigate = useNavigate();
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger
        data-testid="campaign-switcher"
        aria-label={`Switch race - currently ${name}`}
        className="flex w-full cursor-pointer items-center gap-1 rounded-md text-left text-xs text-muted-foreground hover:text-foreground"
      >
        <span className="min-w-0 flex-1 truncate">{name}</span>
        <ChevronsUpDown className="size-3 shrink-0" aria-hidden />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          align="start"
          sideOffset={6}
          className="z-50 min-w-56 rounded-lg border border-border bg-popover p-1 text-popover-foreground shadow-lg"
        >
          <DropdownMenu.Label className="px-2 py-1.5 text-xs font-semibold text-muted-foreground">
            {campaign.party_name || "Party races"}
          </DropdownMenu.Label>
          {races.map((race) => (
            <DropdownMenu.CheckboxItem
              key={race.id}
              checked={race.id === campaign.id}
              onSelect={() => {
                if (race.id !== campaign.id) {
                  navigate(`/campaigns/${encodeURIComponent(race.id)}/${section || "dashboard"}`);
                }
              }}
              className="flex cursor-pointer items-center gap-2 rounded-md px-2 py-1.5 text-sm outline-none data-[highlighted]:bg-muted"
            >
              <span className="flex min-w-0 flex-1 flex-col">
                <span className="text-[11px] text-muted-foreground">
                  {raceLabel(race.race_type)}
                </span>
                <span className="truncate">{race.candidate_name || race.name}</span>
              </span>
              <DropdownMenu.ItemIndicator>
                <Check className="size-4" aria-hidden />
              </DropdownMenu.ItemIndicator>
            </DropdownMenu.CheckboxItem>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
