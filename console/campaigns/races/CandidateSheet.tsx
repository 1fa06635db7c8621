// The side sheet that edits a candidate: the race's own candidate (name and
// party) or a ballot candidate (name, party, chart colour, removal). Closing
// it discards what was typed.
import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { useId, useState } from "react";
import type { KeyboardEvent } from "react";
import { Button } from "../../shared";
import { ColourPicker } from "./ColourPicker";

export type SheetKind = "own" | "ballot";

export interface SheetValues {
  name: string;
  party: string;
  /** Palette key or "" (automatic); ballot candidates only. */
  colour: string;
}

const TEXTS: Record<SheetKind, { title: string; description: string }> = {
  own: {
    title: "Your candidate",
    description:
      "The candidate this race is contesting. Changing them here updates the ballot too, so the two never disagree.",
  },
  ballot: {
    title: "Edit candidate",
    description:
      "Agents tally against this name, so it should read exactly as it appears on the ballot paper.",
  },
};

function messageOf(failure: unknown): string {
  return failure instanceof Error && failure.message ? failure.message : "Something went wrong.";
}

const inputClass =
  "h-9 w-full rounded-md border border-input bg-background px-3 text-sm outline-none " +
  "placeholder:text-muted-foreground focus-visible:ring-2 focus-visible:ring-ring disabled:opacity-60";

export function CandidateSheet({
  kind,
  initial,
  onSave,
  onRemove,
  onClose,
}: {
  kind: SheetKind;
  initial: SheetValues;
  /** Resolves when the server has accepted the change; rejects with the reason. */
  onSave: (values: SheetValues) => Promise<void>;
  onRemove?: () => Promise<void>;
  onClose: () => void;
}) {
  const [values, setValues] = useState(initial);
  const [busy, setBusy] = useState<"save" | "remove" | null>(null);
  const [error, setError] = useState<string | null>(null);
  const texts = TEXTS[kind];
  const partyHelpId = useId();
  const canSave = values.name.trim() !== "" && busy === null;

  const run = async (which: "save" | "remove", work: () => Promise<void>) => {
    setBusy(which);
    setError(null);
    try {
      await work();
    } catch (failure) {
      setError(messageOf(failure));
      setBusy(null);
    }
  };
  const save = () => {
    if (canSave) void run("save", () => onSave(values));
  };
  const saveOnEnter = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") {
      event.preventDefault();
      save();
    }
  };

  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/40" />
        <Dialog.Content
          data-testid="candidate-sheet"
          className="fixed inset-y-0 right-0 z-50 flex w-full max-w-[440px] flex-col gap-5 overflow-y-auto border-l border-border bg-background p-6 text-foreground shadow-xl"
        >
          <div className="flex items-start justify-between gap-3">
            <div className="flex flex-col gap-1.5">
              <Dialog.Title className="text-lg font-semibold">{texts.title}</Dialog.Title>
              <Dialog.Description className="text-sm text-muted-foreground">
                {texts.description}
              </Dialog.Description>
            </div>
            <Dialog.Close asChild>
              <Button variant="ghost" size="icon" aria-label="Close">
                <X className="size-4" aria-hidden />
              </Button>
            </Dialog.Close>
          </div>

          <label className="flex flex-col gap-1.5 text-sm font-medium">
            Full name
            <input
              autoFocus
              className={inputClass}
              placeholder="Amina Wanjiru Mfano"
              value={values.name}
              onChange={(event) => setValues({ ...values, name: event.target.value })}
              onKeyDown={saveOnEnter}
            />
          </label>
          <div className="flex flex-col gap-1.5">
            <label className="flex flex-col gap-1.5 text-sm font-medium">
              Party
              <input
                className={inputClass}
                placeholder="Optional"
                aria-describedby={partyHelpId}
                value={values.party}
                onChange={(event) => setValues({ ...values, party: event.target.value })}
                onKeyDown={saveOnEnter}
              />
            </label>
            <span id={partyHelpId} className="text-xs text-muted-foreground">
              Shown next to their name on the dashboard. Leave blank for an independent.
            </span>
          </div>
          {kind === "ballot" && (
            <div className="flex flex-col gap-1.5">
              <span className="text-sm font-medium">Chart colour</span>
              <span className="text-xs text-muted-foreground">
                Identifies this candidate in every chart. Pick one, or leave it on automatic.
              </span>
              <ColourPicker
                value={values.colour}
                onChange={(colour) => setValues({ ...values, colour })}
              />
            </div>
          )}

          {error && (
            <p
              role="alert"
              className="rounded-md border border-destructive/40 bg-destructive/5 px-3 py-2 text-sm text-destructive"
            >
              {error}
            </p>
          )}

          <div className="mt-auto flex flex-wrap items-center gap-2 border-t border-border pt-4">
            <Button onClick={save} disabled={!canSave}>
              {busy === "save" ? "Saving..." : "Save"}
            </Button>
            <Dialog.Close asChild>
              <Button variant="outline">Cancel</Button>
            </Dialog.Close>
            {onRemove && (
              <Button
                variant="ghost"
                className="ml-auto text-destructive hover:bg-destructive/10"
                disabled={busy !== null}
                onClick={() => void run("remove", onRemove)}
              >
                Remove from ballot
              </Button>
            )}
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
