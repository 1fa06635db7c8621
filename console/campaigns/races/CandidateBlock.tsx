// "Candidates on the ballot" of one race: its list, the add row, and the
// sheet that edits or removes a candidate. Nothing changes on screen until
// the server has accepted a change.
import { useCallback, useEffect, useRef, useState } from "react";
import type { KeyboardEvent } from "react";
import { Button } from "../../shared";
import { candidateUpdateBody, newCandidateBody } from "./candidateForm";
import { CandidateSheet, type SheetValues } from "./CandidateSheet";
import { paletteCssColour } from "./palette";
import {
  addCandidate,
  listCandidates,
  removeCandidate,
  updateCandidate,
  type Candidate,
} from "./racesApi";

function messageOf(failure: unknown, fallback: string): string {
  return failure instanceof Error && failure.message ? failure.message : fallback;
}

const inputClass =
  "h-8 min-w-0 rounded-md border border-input bg-background px-2.5 text-sm outline-none " +
  "placeholder:text-muted-foreground focus-visible:ring-2 focus-visible:ring-ring";

export function CandidateBlock({
  campaignId,
  raceId,
  onBallotChanged,
}: {
  campaignId: string;
  raceId: string;
  /** The races are reloaded after every accepted change to the ballot. */
  onBallotChanged: () => void;
}) {
  const [candidates, setCandidates] = useState<Candidate[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [name, setName] = useState("");
  const [party, setParty] = useState("");
  const [adding, setAdding] = useState(false);
  const [editing, setEditing] = useState<Candidate | null>(null);
  const open = useRef(true);

  const reload = useCallback(async () => {
    try {
      const { candidates: list } = await listCandidates(campaignId, raceId);
      if (!open.current) return;
      setCandidates(list);
      setError(null);
    } catch (failure) {
      if (open.current) setError(messageOf(failure, "Failed to load candidates"));
    }
  }, [campaignId, raceId]);

  useEffect(() => {
    open.current = true;
    void reload();
    return () => {
      open.current = false;
    };
  }, [reload]);

  const add = async () => {
    const body = newCandidateBody(name, party);
    if (!body || adding) return;
    setAdding(true);
    setError(null);
    try {
      await addCandidate(campaignId, raceId, body);
      if (!open.current) return;
      setName("");
      setParty("");
      void reload();
      onBallotChanged();
    } catch (failure) {
      if (open.current) setError(messageOf(failure, "Failed to add candidate"));
    } finally {
      if (open.current) setAdding(false);
    }
  };
  const addOnEnter = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      void add();
    }
  };

  // A sheet action: on success close and reload; on failure the message shows
  // here and in the sheet, which stays open.
  const sheetAction = async (work: () => Promise<void>, fallback: string) => {
    try {
      await work();
    } catch (failure) {
      if (open.current) setError(messageOf(failure, fallback));
      throw failure;
    }
    if (!open.current) return;
    setEditing(null);
    void reload();
    onBallotChanged();
  };
  const saveCandidate = (candidate: Candidate) => (values: SheetValues) =>
    sheetAction(async () => {
      const body = candidateUpdateBody(values.name, values.party, values.colour);
      if (!body) throw new Error("Enter the candidate's name.");
      await updateCandidate(campaignId, raceId, candidate.id, body);
    }, "Failed to update candidate");
  const removeFromBallot = (candidate: Candidate) => () =>
    sheetAction(
      () => removeCandidate(campaignId, raceId, candidate.id),
      "Failed to remove candidate",
    );

  return (
    <div className="flex flex-col gap-2 border-t border-border pt-3">
      <h3 className="text-xs font-semibold tracking-wide text-muted-foreground uppercase">
        Candidates on the ballot
      </h3>
      {error && (
        <p role="alert" className="text-sm text-destructive">
          {error}
        </p>
      )}
      {candidates === null ? (
        !error && <p className="text-sm text-muted-foreground">Loading...</p>
      ) : candidates.length === 0 ? (
        <p className="text-sm text-muted-foreground">
          No candidates yet. Add the names on this race&apos;s ballot so agents tally against the
          real list, not generic slots.
        </p>
      ) : (
        <ul className="flex flex-col divide-y divide-border rounded-md border border-border">
          {candidates.map((candidate) => (
            <li
              key={candidate.id}
              data-testid="ballot-candidate"
              className="flex items-center gap-2.5 px-3 py-2 text-sm"
            >
              <span
                aria-hidden
                className="size-2.5 shrink-0 rounded-full"
                style={{ background: paletteCssColour(candidate.color) ?? "transparent" }}
              />
              <span className="min-w-0 flex-1 truncate">
                <span className="font-medium">{candidate.name}</span>
                {candidate.party && (
                  <span className="text-muted-foreground"> · {candidate.party}</span>
                )}
              </span>
              {candidate.source === "agent" && (
                <span className="rounded-sm bg-info-soft px-1.5 py-0.5 font-mono text-[10px] text-info-soft-foreground uppercase">
                  field-added
                </span>
              )}
              <Button variant="ghost" size="sm" onClick={() => setEditing(candidate)}>
                Edit
              </Button>
            </li>
          ))}
        </ul>
      )}
      <div className="flex flex-wrap items-center gap-2">
        <input
          className={`${inputClass} flex-[2_1_10rem]`}
          placeholder="Candidate name"
          aria-label="New candidate name"
          value={name}
          onChange={(event) => setName(event.target.value)}
          onKeyDown={addOnEnter}
        />
        <input
          className={`${inputClass} flex-[1_1_8rem]`}
          placeholder="Party (optional)"
          aria-label="New candidate party"
          value={party}
          onChange={(event) => setParty(event.target.value)}
          onKeyDown={addOnEnter}
        />
        <Button
          size="sm"
          variant="outline"
          disabled={adding || name.trim() === ""}
          onClick={() => void add()}
        >
          Add
        </Button>
      </div>
      {editing && (
        <CandidateSheet
          kind="ballot"
          initial={{ name: editing.name, party: editing.party ?? "", colour: editing.color ?? "" }}
          onSave={saveCandidate(editing)}
          onRemove={removeFromBallot(editing)}
          onClose={() => setEditing(null)}
        />
      )}
    </div>
  );
}
