// The races screen: the positions the campaign contests, each race's own
// candidate, and the ballot agents tally against.
import { useCallback, useEffect, useRef, useState } from "react";
import { Button, PageHeader } from "../../shared";
import { CandidateBlock } from "./CandidateBlock";
import { raceUpdateBody, stationsInScope } from "./candidateForm";
import { CandidateSheet, type SheetValues } from "./CandidateSheet";
import { listRaces, updateRace, type Race } from "./racesApi";

/** What the races screen reads of the campaign record. */
export interface RacesCampaign {
  plan_tier?: string | null;
  party_account_id?: string | null;
  party_name?: string | null;
}

export interface RacesViewProps {
  campaignId: string;
  campaign: RacesCampaign | null;
  /** Loads the campaign record again; the screen shows it together with the races. */
  loadCampaign: () => Promise<RacesCampaign>;
  has: (capability: string) => boolean;
  /** The accent colour of a race type. */
  raceAccent: (raceType: string) => string;
  /** The plan badge of a campaign that is not part of a party. */
  planBadge: (campaign: RacesCampaign | null) => React.ReactNode;
}

function messageOf(failure: unknown, fallback: string): string {
  return failure instanceof Error && failure.message ? failure.message : fallback;
}

export function RacesView({
  campaignId,
  campaign: shellCampaign,
  loadCampaign,
  has,
  raceAccent,
  planBadge,
}: RacesViewProps) {
  const [races, setRaces] = useState<Race[] | null>(null);
  const [loadedCampaign, setLoadedCampaign] = useState<RacesCampaign | null>(null);
  const campaign = loadedCampaign ?? shellCampaign;
  const knownCampaign = useRef(campaign);
  useEffect(() => {
    knownCampaign.current = campaign;
  }, [campaign]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [editing, setEditing] = useState<Race | null>(null);
  const ticket = useRef(0);
  const open = useRef(true);

  // The races show as soon as their list answers (offline from the saved
  // copy too); a campaign record that cannot be read again only matters
  // when the screen has none at all.
  const load = useCallback(async () => {
    const mine = ++ticket.current;
    setLoading(true);
    const [record, list] = await Promise.allSettled([loadCampaign(), listRaces(campaignId)]);
    if (!open.current || mine !== ticket.current) return;
    if (record.status === "fulfilled") setLoadedCampaign(record.value);
    if (list.status === "fulfilled") setRaces(list.value.races);
    if (list.status === "rejected") setError(messageOf(list.reason, "Failed to load races"));
    else if (record.status === "rejected" && !knownCampaign.current)
      setError(messageOf(record.reason, "Failed to fetch campaign"));
    else setError(null);
    setLoading(false);
  }, [campaignId, loadCampaign]);

  useEffect(() => {
    open.current = true;
    void load();
    return () => {
      open.current = false;
    };
  }, [load]);

  const reloadRaces = useCallback(() => void load(), [load]);

  const saveOwnCandidate = (race: Race) => async (values: SheetValues) => {
    setError(null);
    try {
      const body = raceUpdateBody(values.name, values.party);
      if (!body) throw new Error("Enter the candidate's name.");
      await updateRace(campaignId, race.id, body);
    } catch (failure) {
      if (open.current) setError(messageOf(failure, "Failed to update the race"));
      throw failure;
    }
    if (!open.current) return;
    setEditing(null);
    void load();
  };

  const isParty = Boolean(campaign?.party_account_id);
  const canEditRace = has("agents.manage");

  return (
    <div className="mx-auto flex w-full max-w-4xl flex-col gap-5 p-6" data-testid="races-screen">
      <PageHeader
        title="Races"
        titleSuffix={
          isParty ? (
            <span className="rounded-full bg-primary px-2 py-0.5 text-xs font-medium text-primary-foreground">
              Part of {campaign?.party_name || "party"}
            </span>
          ) : (
            planBadge(campaign)
          )
        }
        description="The position this campaign contests, and the ballot your agents tally against. Each race uses its own statutory form (34A-39A) and rolls up its own count."
        onRefresh={reloadRaces}
        refreshing={loading && races !== null}
      />

      {error && (
        <p
          role="alert"
          className="rounded-md border border-destructive/40 bg-destructive/5 px-3 py-2 text-sm text-destructive"
        >
          {error}
        </p>
      )}

      {races === null ? (
        loading && <p className="text-sm text-muted-foreground">Loading races...</p>
      ) : races.length === 0 ? (
        <p className="text-sm text-muted-foreground">
          No races yet. Contact the Tallyvane team and we will set this up.
        </p>
      ) : (
        <div className="flex flex-col gap-4">
          {races.map((race) => (
            <article
              key={race.id}
              data-testid="race-card"
              className="flex flex-col gap-3 rounded-lg border border-border bg-card p-4 text-card-foreground"
            >
              <div className="flex items-start gap-3">
                <span
                  aria-hidden
                  className="mt-1.5 size-2.5 shrink-0 rounded-full"
                  style={{ background: raceAccent(race.race_type) }}
                />
                <div className="flex min-w-0 flex-1 flex-col gap-1">
                  <h2 className="flex flex-wrap items-baseline gap-2">
                    <span className="font-mono text-xs text-muted-foreground">
                      Form {race.form_code}
                    </span>
                    <span className="text-base font-semibold">{race.label}</span>
                  </h2>
                  <p className="text-sm" data-testid="race-own-candidate">
                    Your candidate: <span className="font-medium">{race.candidate_name}</span>
                    <span className="text-muted-foreground">
                      {" "}
                      · {race.party_name || "no party set"}
                    </span>
                  </p>
                  <p className="text-xs text-muted-foreground">
                    {stationsInScope(race.station_count)}
                  </p>
                </div>
                {canEditRace && (
                  <Button variant="outline" size="sm" onClick={() => setEditing(race)}>
                    Edit
                  </Button>
                )}
              </div>
              <CandidateBlock
                campaignId={campaignId}
                raceId={race.id}
                onBallotChanged={reloadRaces}
              />
            </article>
          ))}
        </div>
      )}

      {races !== null && (
        <aside className="rounded-lg border border-dashed border-border p-4 text-sm text-muted-foreground">
          {isParty ? (
            <>
              <p className="font-medium text-foreground">
                This race is part of {campaign?.party_name || "a party"}
              </p>
              <p className="mt-1">
                It is one race in the party&apos;s slate. Use this page to manage who is on the
                ballot for this race. The wider slate - its other races, coordinators, and billing -
                is run by the party from its HQ.
              </p>
            </>
          ) : (
            <p>
              Contesting more than one position? Party workspaces - one slate across several races -
              are set up by the Tallyvane team. Contact us and we will add them for you.
            </p>
          )}
        </aside>
      )}

      {editing && (
        <CandidateSheet
          kind="own"
          initial={{ name: editing.candidate_name, party: editing.party_name ?? "", colour: "" }}
          onSave={saveOwnCandidate(editing)}
          onClose={() => setEditing(null)}
        />
      )}
    </div>
  );
}
