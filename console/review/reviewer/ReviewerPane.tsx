import { useMemo, useRef, useState, type ReactNode } from "react";
import { Link } from "react-router";
import { useAuth } from "../../api";
import { Button, cx } from "../../shared";
import {
  confirmOcrResult,
  emptyFormFigures,
  rejectOcrResult,
  type FormFigures,
  type FormRegion,
  type OcrResult,
} from "../ocr";
import { REGION_COLOR, type PhotoRegion } from "../photoViewer";
import { changeSummary } from "./changes";
import { ConfirmDialog } from "./ConfirmDialog";
import {
  alreadyReviewed,
  formsDiffer,
  initialForm,
  photoAddress,
  registeredForValidation,
} from "./editableForm";
import { FormEditor } from "./FormEditor";
import { SerialPanel } from "./SerialPanel";
import { useReviewRecord } from "./useReviewRecord";
import { validateForm } from "./validation";
import type { Campaign } from "../../campaigns";
import type { Station } from "../../stations";

export interface ReviewerPaneProps {
  campaignId: string;
  ocrId: string;
  /** Told after a decision succeeds, so that the list around the pane refreshes. */
  onDecided?: () => void;
}

function chainPath(campaignId: string, ocrId: string): string {
  return `/campaigns/${encodeURIComponent(campaignId)}/chain/${encodeURIComponent(ocrId)}`;
}

const messageOf = (failure: unknown, fallback: string) =>
  failure instanceof Error && failure.message ? failure.message : fallback;

const fraction = (value: unknown) =>
  typeof value === "number" && Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : null;

/** Where the figures stand on the photo, as regions the reviewer may keep or remove. */
function regionsFrom(formRegions: FormRegion[] | undefined): PhotoRegion[] {
  if (!Array.isArray(formRegions)) return [];
  return formRegions.flatMap((region, index) => {
    const [x, y, w, h] = [region?.x, region?.y, region?.w, region?.h].map(fraction);
    if (x === null || y === null || w === null || h === null) return [];
    return [
      {
        id: `ann-form-${index}`,
        label: typeof region.label === "string" ? region.label : "",
        x,
        y,
        w: Math.min(w, 1 - x),
        h: Math.min(h, 1 - y),
        color: REGION_COLOR,
      },
    ];
  });
}

function Centered({ children }: { children: ReactNode }) {
  return (
    <div className="flex flex-col items-center gap-2 rounded-lg border border-border p-8 text-center text-sm">
      {children}
    </div>
  );
}

/** Opens one OCR result beside its photo and ends in a confirmation or a decline. */
export function ReviewerPane({ campaignId, ocrId, onDecided }: ReviewerPaneProps) {
  const { state, reload } = useReviewRecord(campaignId, ocrId);
  const [done, setDone] = useState<OcrResult | null>(null);

  if (done) {
    return (
      <Centered>
        <h2 className="text-lg font-semibold">
          {done.status === "failed" ? "Submission rejected" : "Submission confirmed"}
        </h2>
        {done.evidence_hash && (
          <p className="text-xs text-muted-foreground">
            Evidence hash <span className="font-mono">{done.evidence_hash.slice(0, 24)}...</span>
          </p>
        )}
        <div className="flex items-center gap-3">
          <Link
            to={chainPath(campaignId, ocrId)}
            className="text-sm text-primary underline-offset-4 hover:underline"
          >
            View chain of custody
          </Link>
          <Button onClick={() => window.location.reload()}>Done</Button>
        </div>
      </Centered>
    );
  }

  switch (state.kind) {
    case "loading":
      return (
        <Centered>
          <p role="status" className="text-muted-foreground">
            Loading Form 34A review...
          </p>
        </Centered>
      );
    case "error":
      return (
        <Centered>
          <p role="alert" className="text-destructive">
            {state.message}
          </p>
          <Button variant="outline" onClick={() => void reload()}>
            Try again
          </Button>
        </Centered>
      );
    case "not_found":
      return (
        <Centered>
          <h2 className="font-semibold">Form 34A review not found</h2>
          <p className="text-muted-foreground">
            This OCR record may have been removed or the link is wrong.
          </p>
        </Centered>
      );
    case "wrong_campaign":
      return (
        <Centered>
          <h2 className="font-semibold">This Form 34A belongs to a different race</h2>
          <p className="text-muted-foreground">
            The submission you opened is part of another campaign in this party, so it cannot be
            reviewed from here.
          </p>
          <Link
            to={`/campaigns/${encodeURIComponent(state.record.campaign_id)}/review/${encodeURIComponent(ocrId)}`}
            className="text-sm text-primary underline-offset-4 hover:underline"
          >
            Open it in its own campaign
          </Link>
        </Centered>
      );
    case "ready":
      return (
        <ReadyPane
          key={state.record.id}
          campaignId={campaignId}
          record={state.record}
          campaign={state.campaign}
          stations={state.stations}
          onDone={(record) => {
            setDone(record);
            onDecided?.();
          }}
        />
      );
  }
}

function ReadyPane({
  campaignId,
  record,
  campaign,
  stations,
  onDone,
}: {
  campaignId: string;
  record: OcrResult;
  campaign: Campaign | null;
  stations: readonly Station[];
  onDone: (record: OcrResult) => void;
}) {
  const { user } = useAuth();
  const reviewed = alreadyReviewed(record);
  const reviewerName = user ? user.user_metadata.full_name?.trim() || user.email || "" : "";
  // An already-reviewed record gets no reviewer: nothing can be decided on it.
  const reviewerId = reviewed ? null : (user?.id ?? null);

  const firstForm = useMemo(
    () => initialForm(record, campaign?.candidate_name),
    [record, campaign?.candidate_name],
  );
  const [form, setForm] = useState<FormFigures>(firstForm);
  const [regions, setRegions] = useState<PhotoRegion[]>(() => regionsFrom(record.form_regions));
  const [paneError, setPaneError] = useState<string | null>(null);
  const [dialogOpen, setDialogOpen] = useState(false);
  const acceptButton = useRef<HTMLButtonElement>(null);
  const [dialogError, setDialogError] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const [declining, setDeclining] = useState(false);
  const [reason, setReason] = useState("");
  const [rejecting, setRejecting] = useState(false);

  const changed = formsDiffer(form, firstForm);
  const stationVoters = stations.find(
    (station) => station.station_id === record.station_id,
  )?.registered_voters;
  const registered = registeredForValidation(record, stationVoters, form);
  const validation = useMemo(() => validateForm(form, registered), [form, registered]);
  const changes = useMemo(
    () => changeSummary(record.extracted_data ?? emptyFormFigures(), form),
    [record.extracted_data, form],
  );
  const flagged =
    record.validation_passed === false ||
    (Array.isArray(record.validation_errors) && record.validation_errors.length > 0);
  const declineOffered = !reviewed;
  const canAccept = reviewerId !== null && !(validation.errors > 0 && !declineOffered);

  const confirm = async () => {
    setSending(true);
    setDialogError(null);
    try {
      const updated = await confirmOcrResult(record.id, changed ? form : undefined);
      setDialogOpen(false);
      onDone(updated);
    } catch (failure) {
      const message = messageOf(failure, "Submission failed");
      setDialogError(message);
      setPaneError(message);
    } finally {
      setSending(false);
    }
  };

  const decline = async () => {
    if (!reason.trim() || rejecting) return;
    setRejecting(true);
    setPaneError(null);
    try {
      const updated = await rejectOcrResult(record.id, reason);
      setDeclining(false);
      onDone(updated);
    } catch (failure) {
      setPaneError(messageOf(failure, "Reject failed"));
    } finally {
      setRejecting(false);
    }
  };

  const reviewedAt = record.reviewed_at ? new Date(record.reviewed_at) : null;

  return (
    <div data-testid="reviewer-pane" className="flex flex-col gap-4">
      {reviewed ? (
        <div className="rounded-lg border border-border bg-muted/40 p-3 text-sm">
          <p className="font-medium">
            This Form 34A has already been {record.status === "failed" ? "rejected" : "confirmed"}.
          </p>
          <p className="text-muted-foreground">
            Reviewed at{" "}
            {reviewedAt && !Number.isNaN(reviewedAt.getTime())
              ? reviewedAt.toLocaleString("en-KE")
              : "-"}{" "}
            by {record.reviewed_by || "unknown agent"}.
          </p>
        </div>
      ) : (
        <p className="text-sm">
          <span className="text-muted-foreground">Reviewing as</span>{" "}
          <span className="font-medium">{reviewerName || "Signed-in reviewer"}</span>
        </p>
      )}
      {record.agent_name && (
        <dl className="flex flex-wrap gap-x-6 gap-y-1 text-sm">
          <div className="flex gap-2">
            <dt className="text-muted-foreground">Submitted by</dt>
            <dd>
              <bdi>{record.agent_name}</bdi>
            </dd>
          </div>
          {record.agent_phone && (
            <div className="flex gap-2">
              <dt className="text-muted-foreground">Phone</dt>
              <dd>
                <a href={`tel:${record.agent_phone}`} className="text-primary hover:underline">
                  {record.agent_phone}
                </a>
              </dd>
            </div>
          )}
        </dl>
      )}
      {record.submission_id && (
        <SerialPanel campaignId={campaignId} submissionId={record.submission_id} />
      )}

      <FormEditor
        status={record.status}
        flagged={flagged}
        form={form}
        onChange={setForm}
        changed={changed}
        onReset={() => setForm(firstForm)}
        validation={validation}
        rosterNames={record.roster_candidate_names}
        photo={photoAddress(record)}
        regions={regions}
        onRegionsChange={setRegions}
      />

      {paneError && (
        <p role="alert" data-testid="review-error" className="text-sm text-destructive">
          {paneError}
        </p>
      )}

      {/* Kept clear of the console's fixed "Sign out" button in the bottom-right corner. */}
      <div className="sticky bottom-0 flex flex-wrap items-center justify-between gap-2 border-t border-border bg-background py-3 pr-24">
        {declineOffered && !declining && (
          <Button variant="outline" onClick={() => setDeclining(true)}>
            Decline
          </Button>
        )}
        {declineOffered && declining && (
          <div className="flex flex-1 flex-wrap items-center gap-2">
            <input
              value={reason}
              onChange={(event) => setReason(event.target.value)}
              placeholder="Why decline? (e.g. blurry, torn)"
              aria-label="Reason for declining"
              autoFocus
              className="h-9 min-w-48 flex-1 rounded-md border border-border bg-card px-2 text-sm"
            />
            <Button
              className="bg-destructive text-destructive-foreground hover:bg-destructive/90"
              disabled={!reason.trim() || rejecting}
              onClick={() => void decline()}
            >
              {rejecting ? "Declining…" : "Decline"}
            </Button>
            <Button
              variant="ghost"
              onClick={() => {
                setDeclining(false);
                setReason("");
              }}
            >
              Cancel
            </Button>
          </div>
        )}
        <Button
          ref={acceptButton}
          className={cx("ml-auto")}
          disabled={!canAccept}
          onClick={() => {
            setPaneError(null);
            setDialogOpen(true);
          }}
        >
          Accept
        </Button>
      </div>

      {dialogOpen && (
        <ConfirmDialog
          form={form}
          changes={changes}
          validation={validation}
          reviewerName={reviewerName}
          sending={sending}
          error={dialogError}
          onConfirm={() => void confirm()}
          returnFocusTo={acceptButton}
          onClose={() => {
            setDialogOpen(false);
            setDialogError(null);
          }}
        />
      )}
    </div>
  );
}
