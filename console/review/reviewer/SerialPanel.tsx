import { useState } from "react";
import { Button, cx } from "../../shared";
import { saveFormSerial } from "../ocr";

type Outcome =
  | { kind: "saved" }
  | { kind: "duplicate"; station?: number | string }
  | { kind: "failed"; message: string };

const inputClass = "h-9 rounded-md border border-border bg-card px-2 text-sm";

/** The serial printed on the paper form, checked by the service against other stations. */
export function SerialPanel({
  campaignId,
  submissionId,
}: {
  campaignId: string;
  submissionId: string;
}) {
  const [serial, setSerial] = useState("");
  const [saving, setSaving] = useState(false);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const empty = serial.trim() === "";

  const save = async () => {
    if (empty || saving) return;
    setSaving(true);
    setOutcome(null);
    try {
      const answer = await saveFormSerial(campaignId, submissionId, serial);
      setOutcome(
        answer.duplicate
          ? { kind: "duplicate", station: answer.conflicting_station_id }
          : { kind: "saved" },
      );
    } catch (failure) {
      setOutcome({
        kind: "failed",
        message: failure instanceof Error && failure.message ? failure.message : "Could not save",
      });
    } finally {
      setSaving(false);
    }
  };

  return (
    <section
      data-testid="form-serial-panel"
      className="flex flex-col gap-2 rounded-lg border border-border bg-card p-3"
    >
      <label htmlFor="form-serial" className="text-sm font-medium">
        Results-form serial number
      </label>
      <p className="text-xs text-muted-foreground">
        Read the serial printed on the form in the photo. We flag the same serial appearing on two
        stations - a sign a form was duplicated.
      </p>
      <div className="flex gap-2">
        <input
          id="form-serial"
          value={serial}
          onChange={(event) => setSerial(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              void save();
            }
          }}
          placeholder="e.g. 0421887"
          className={cx(inputClass, "flex-1 font-mono")}
        />
        <Button variant="outline" onClick={() => void save()} disabled={empty || saving}>
          {saving ? "Saving..." : "Save serial"}
        </Button>
      </div>
      {outcome?.kind === "saved" && (
        <p role="status" className="text-xs text-success">
          Serial recorded. No duplicate found across stations.
        </p>
      )}
      {outcome?.kind === "duplicate" && (
        <p
          role="alert"
          className="rounded-md bg-warning-soft p-2 text-xs text-warning-soft-foreground"
        >
          {`Warning: this serial is already recorded ${
            outcome.station !== undefined ? `on station ${outcome.station}` : "on another station"
          }. One official form cannot belong to two stations - check the photographed forms. A duplicate-serial alert has been raised.`}
        </p>
      )}
      {outcome?.kind === "failed" && (
        <p role="alert" className="text-xs text-destructive">
          {outcome.message}
        </p>
      )}
    </section>
  );
}
