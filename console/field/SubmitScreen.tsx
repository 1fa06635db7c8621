// The submit screen: one polling station's result with its form photo, sent
// straight to the service when possible, otherwise kept in the outbox.
import { ArrowLeft, MapPin, Plus } from "lucide-react";
import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { Link, useParams } from "react-router";
import type { SubmissionPayload } from "../platform";
import { LocationMap } from "../results";
import { Button, formatCount, formatDate } from "../shared";
import { newClientId } from "./clientId";
import { outbox } from "./outbox";
import { PhotoCapturePanel, type LocalCapture } from "./PhotoCapturePanel";
import type { UploadedPhoto } from "./photoUpload";
import { QueueList } from "./QueueList";
import {
  buildFormData,
  candidateRow,
  digitsOnly,
  fetchAgents,
  fetchCampaign,
  fetchRaces,
  fetchStationsAndAssignments,
  formNameFor,
  isRefusal,
  rowKey,
  stationsForAgent,
  submitDirect,
  voteTotal,
  type SubmissionReply,
  type SubmitAgent,
  type SubmitAssignment,
  type SubmitCampaign,
  type SubmitRace,
  type SubmitStation,
  type VoteRow,
} from "./submitData";
import { syncEngine } from "./syncEngine";
import { SyncStatusBanner } from "./SyncStatusBanner";
import { useOnline } from "./useOnline";

type ScreenState = "loading" | "error" | "ready" | "submitting" | "queued" | "success";
type LocationState = "idle" | "pending" | "ok" | "denied";

const messageOf = (failure: unknown, fallback: string) =>
  failure instanceof Error && failure.message ? failure.message : fallback;

function Frame({
  campaignId,
  heading,
  subtitle,
  children,
}: {
  campaignId: string;
  heading: string;
  subtitle?: string;
  children: ReactNode;
}) {
  return (
    <div className="mx-auto w-full max-w-2xl space-y-5 px-4 py-6">
      <Link
        to={`/campaigns/${encodeURIComponent(campaignId)}/dashboard`}
        className="inline-flex items-center gap-1.5 text-sm text-muted-foreground hover:text-foreground"
      >
        <ArrowLeft className="size-4" aria-hidden /> Back to dashboard
      </Link>
      <div>
        <h1 className="text-2xl font-semibold tracking-tight text-foreground">{heading}</h1>
        {subtitle && <p className="mt-1 text-sm text-muted-foreground">{subtitle}</p>}
      </div>
      {children}
    </div>
  );
}

const fieldLabel = "mb-1.5 block text-sm font-medium text-foreground";
const selectClass =
  "h-10 w-full rounded-md border border-input bg-card px-3 text-sm text-foreground disabled:opacity-60";

export function SubmitScreen() {
  const { campaignId = "" } = useParams();
  const online = useOnline();
  const [state, setState] = useState<ScreenState>("loading");
  const [loadError, setLoadError] = useState("");
  const [campaign, setCampaign] = useState<SubmitCampaign | null>(null);
  const [agents, setAgents] = useState<SubmitAgent[]>([]);
  const [races, setRaces] = useState<SubmitRace[]>([]);
  const [stations, setStations] = useState<SubmitStation[]>([]);
  const [assignments, setAssignments] = useState<SubmitAssignment[]>([]);
  const [raceId, setRaceId] = useState("");
  const [agentId, setAgentId] = useState("");
  const [stationId, setStationId] = useState("");
  const [photo, setPhoto] = useState<UploadedPhoto | null>(null);
  const [devicePhoto, setDevicePhoto] = useState<LocalCapture | null>(null);
  const [rows, setRows] = useState<VoteRow[]>([]);
  const [rejected, setRejected] = useState("");
  const [position, setPosition] = useState<{ lat: number; lng: number } | null>(null);
  const [location, setLocation] = useState<LocationState>("idle");
  const [error, setError] = useState("");
  const [receipt, setReceipt] = useState("");
  const [reply, setReply] = useState<SubmissionReply | null>(null);
  const [panelKey, setPanelKey] = useState(0);
  const [persistent, setPersistent] = useState(true);

  useEffect(() => {
    let live = true;
    setState("loading");
    void (async () => {
      try {
        const loaded = await fetchCampaign(campaignId);
        if (!live) return;
        setCampaign(loaded);
        setRows([candidateRow(loaded.candidate_name, loaded.candidate_party)]);
        const loadedAgents = await fetchAgents(campaignId);
        const loadedRaces = await fetchRaces(campaignId);
        if (!live) return;
        setAgents(loadedAgents);
        setRaces(loadedRaces);
        if (loadedRaces.length >= 2) {
          setRows([candidateRow(loadedRaces[0].candidate_name, loadedRaces[0].party_name)]);
        }
        setState("ready");
        const both = await fetchStationsAndAssignments(campaignId);
        if (!live) return;
        setStations(both.stations);
        setAssignments(both.assignments);
      } catch (failure) {
        if (!live) return;
        setLoadError(messageOf(failure, "Failed to load campaign"));
        setState("error");
      }
    })();
    return () => {
      live = false;
    };
  }, [campaignId]);

  const effectiveRace =
    races.length >= 2 ? (races.find((r) => r.id === raceId) ?? races[0]) : undefined;
  // A change of race replaces every row, manual ones included, by its candidate's row.
  const chooseRace = (race: SubmitRace | undefined) => {
    if (!race) return;
    setRaceId(race.id);
    setRows([candidateRow(race.candidate_name, race.party_name)]);
  };

  const formName = formNameFor(effectiveRace?.race_type ?? campaign?.race_type);
  const agent = agents.find((a) => a.id === agentId);
  const offered = useMemo(
    () => stationsForAgent(agent, stations, assignments),
    [agent, stations, assignments],
  );
  const hasPhoto = Boolean(photo || devicePhoto);
  const canSubmit =
    state === "ready" &&
    Boolean(agentId) &&
    Boolean(stationId) &&
    hasPhoto &&
    rows.some((r) => r.value !== "" && rowKey(r));

  const setRow = (index: number, change: Partial<VoteRow>) =>
    setRows((current) => current.map((row, i) => (i === index ? { ...row, ...change } : row)));

  const captureLocation = useCallback(() => {
    if (!("geolocation" in navigator) || !navigator.geolocation) {
      setLocation("denied");
      return;
    }
    setLocation("pending");
    navigator.geolocation.getCurrentPosition(
      (found) => {
        setPosition({ lat: found.coords.latitude, lng: found.coords.longitude });
        setLocation("ok");
      },
      () => setLocation("denied"),
      { enableHighAccuracy: true, timeout: 10000, maximumAge: 60000 },
    );
  }, []);

  async function submit() {
    if (!canSubmit) return;
    setError("");
    setState("submitting");
    const built = buildFormData(rows, rejected);
    if (!built.ok) {
      setError(built.message);
      setState("ready");
      return;
    }
    const clientId = newClientId();
    const queuedAt = new Date().toISOString();
    const station =
      offered.find((s) => String(s.station_id) === stationId) ??
      stations.find((s) => String(s.station_id) === stationId);
    const payload: SubmissionPayload = {
      agent_id: agentId,
      ...(agent?.name ? { agent_name: agent.name } : {}),
      station_id: Number(stationId),
      ...(station?.station_name ? { station_name: station.station_name } : {}),
      ...(station?.station_code ? { station_code: station.station_code } : {}),
      ...(effectiveRace ? { campaign_race_id: effectiveRace.id } : {}),
      form_data: built.formData,
      gps_lat: position?.lat ?? null,
      gps_lng: position?.lng ?? null,
      queued_at: queuedAt,
    };
    const queue = async (withPhoto: UploadedPhoto | null) => {
      await outbox.enqueueSubmission({
        clientID: clientId,
        campaignID: campaignId,
        payload,
        ownerID: syncEngine.getAccount(),
        ...(withPhoto ? { photo: withPhoto } : {}),
        ...(!withPhoto && devicePhoto
          ? {
              photoBlob: {
                blob: devicePhoto.blob,
                filename: devicePhoto.filename,
                contentType: devicePhoto.content_type,
              },
            }
          : {}),
      });
      setPersistent(await outbox.isPersistent().catch(() => false));
      setReceipt(clientId);
      setState("queued");
    };
    if (!online || !photo) {
      try {
        await queue(photo);
        if (navigator.onLine !== false) void syncEngine.runSync(campaignId);
      } catch (failure) {
        setError(messageOf(failure, "Couldn't queue submission"));
        setState("ready");
      }
      return;
    }
    try {
      setReply(await submitDirect(campaignId, payload, clientId, photo));
      setState("success");
    } catch (direct) {
      // The service refused the form: it would refuse it again from the outbox.
      if (isRefusal(direct)) {
        setError(`The server refused this form: ${messageOf(direct, "Submission failed")}`);
        setState("ready");
        return;
      }
      try {
        await queue(photo);
      } catch {
        setError(messageOf(direct, "Submission failed"));
        setState("ready");
      }
    }
  }

  function submitAnother() {
    setPhoto(null);
    setDevicePhoto(null);
    setRows((current) => current.map((row) => ({ ...row, value: "" })));
    setRejected("");
    setStationId("");
    setReceipt("");
    setReply(null);
    setPanelKey((key) => key + 1);
    setState("ready");
  }

  const dashboard = `/campaigns/${encodeURIComponent(campaignId)}/dashboard`;

  if (state === "loading") {
    return (
      <Frame campaignId={campaignId} heading="Loading...">
        <div
          data-testid="submit-loading"
          role="status"
          className="rounded-lg border border-border bg-card p-5"
        >
          <p className="text-sm font-medium text-foreground">Loading submission workflow</p>
          <p className="text-sm text-muted-foreground">
            Fetching campaign, agent, station, and candidate data.
          </p>
        </div>
      </Frame>
    );
  }
  if (state === "error") {
    return (
      <Frame campaignId={campaignId} heading="Couldn't load">
        <div
          data-testid="submit-error"
          role="alert"
          className="space-y-3 rounded-lg border border-destructive/40 bg-destructive/5 p-5"
        >
          <p className="text-sm font-semibold text-destructive">
            Could not load submission workflow
          </p>
          <p className="text-sm text-foreground">{loadError}</p>
          <Link to={dashboard}>
            <Button variant="outline">Back to dashboard</Button>
          </Link>
        </div>
      </Frame>
    );
  }
  if (state === "queued") {
    return (
      <Frame campaignId={campaignId} heading="Queued">
        <div data-testid="submit-queued" className="space-y-4">
          {persistent ? (
            <div className="rounded-lg border border-warning bg-warning-soft p-4 text-warning-soft-foreground">
              <p className="text-sm font-semibold">Saved on this device</p>
              <p className="text-sm">
                Queue receipt {receipt.slice(0, 18)}. We’ll finish uploading and sync to the server
                automatically when this phone is online.
              </p>
            </div>
          ) : (
            <div
              data-testid="submit-queued-memory-only"
              role="alert"
              className="rounded-lg border border-destructive bg-destructive/5 p-4 text-foreground"
            >
              <p className="text-sm font-semibold text-destructive">Kept in memory only</p>
              <p className="text-sm">
                Queue receipt {receipt.slice(0, 18)}. This device’s storage is not available, so the
                form will be lost if the console is closed before it syncs. Keep the console open
                until the form shows as synced.
              </p>
            </div>
          )}
          <SyncStatusBanner campaignId={campaignId} />
          <QueueList campaignId={campaignId} limit={5} />
          <div className="flex gap-2">
            <Button data-testid="submit-another-queued" onClick={() => submitAnother()}>
              Submit another
            </Button>
            <Link to={dashboard}>
              <Button variant="outline">View dashboard</Button>
            </Link>
          </div>
        </div>
      </Frame>
    );
  }
  if (state === "success") {
    return (
      <Frame campaignId={campaignId} heading="Submitted">
        <div data-testid="submit-success" className="space-y-4">
          <div className="rounded-lg border border-success bg-success-soft p-4 text-success-soft-foreground">
            <p className="text-sm font-semibold">{formName} received</p>
            <p className="text-sm">
              Server receipt for station #{reply?.station_id ?? stationId}.
              {reply?.evidence_hash
                ? ` Evidence hash ${reply.evidence_hash.slice(0, 16)}…`
                : " No evidence hash returned."}
              {reply?.submitted_at
                ? ` · ${formatDate(reply.submitted_at, { dateStyle: "medium", timeStyle: "short" })}`
                : ""}
            </p>
          </div>
          <div className="flex gap-2">
            <Button data-testid="submit-another" onClick={() => submitAnother()}>
              Submit another
            </Button>
            <Link to={dashboard}>
              <Button variant="outline">View dashboard</Button>
            </Link>
          </div>
        </div>
      </Frame>
    );
  }

  const area = campaign?.county_name || "Campaign";
  return (
    <Frame
      campaignId={campaignId}
      heading={campaign?.name || `Submit ${formName}`}
      subtitle={campaign ? `${area} · ${formName} photo + tally` : undefined}
    >
      <SyncStatusBanner campaignId={campaignId} />
      <form
        data-testid="submit-form"
        className="space-y-6 rounded-lg border border-border bg-card p-5"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        {races.length >= 2 && (
          <div>
            <label htmlFor="submit-race" className={fieldLabel}>
              Which race's form is this?
            </label>
            <select
              id="submit-race"
              data-testid="submit-race"
              className={selectClass}
              value={effectiveRace?.id ?? ""}
              onChange={(event) => chooseRace(races.find((r) => r.id === event.target.value))}
            >
              {races.map((race) => (
                <option key={race.id} value={race.id}>
                  {race.label}
                </option>
              ))}
            </select>
          </div>
        )}
        <div>
          <label htmlFor="submit-agent" className={fieldLabel}>
            Field agent
          </label>
          <select
            id="submit-agent"
            data-testid="submit-agent"
            required
            className={selectClass}
            value={agentId}
            onChange={(event) => {
              setAgentId(event.target.value);
              setStationId("");
            }}
          >
            <option value="">Select your agent identity...</option>
            {agents.map((a) => (
              <option key={a.id} value={a.id}>
                {a.name} - {a.phone ?? ""}
              </option>
            ))}
          </select>
          {agents.length === 0 && (
            <p className="mt-1.5 text-xs text-muted-foreground">
              No agents registered. Ask your campaign manager to invite you.
            </p>
          )}
        </div>
        <div>
          <label htmlFor="submit-station" className={fieldLabel}>
            Polling station
          </label>
          <select
            id="submit-station"
            data-testid="submit-station"
            required
            disabled={!agentId}
            className={selectClass}
            value={stationId}
            onChange={(event) => setStationId(event.target.value)}
          >
            <option value="">
              {agentId ? "Select the polling station..." : "Pick an agent first"}
            </option>
            {offered.map((s) => (
              <option key={s.station_id} value={String(s.station_id)}>
                {s.station_name} ({s.station_code}) - {s.ward_name}
              </option>
            ))}
          </select>
          {agentId && offered.length === 0 && (
            <p className="mt-1.5 text-xs text-warning">
              No stations assigned to this agent. Ask your campaign manager.
            </p>
          )}
        </div>
        <PhotoCapturePanel
          key={panelKey}
          campaignId={campaignId}
          stationId={stationId ? Number(stationId) : null}
          value={photo}
          offline={!online}
          helperText={
            online
              ? `Attach a clear photo of the signed ${formName}. Numbers must be legible.`
              : "You're offline - we'll save the photo on your phone and sync it once you're reconnected."
          }
          onUploaded={(uploaded) => {
            setPhoto(uploaded);
            setDevicePhoto(null);
          }}
          onLocalCapture={(kept) => {
            setDevicePhoto(kept);
            setPhoto(null);
          }}
          onCleared={() => {
            setPhoto(null);
            setDevicePhoto(null);
          }}
        />
        <fieldset className="space-y-3">
          <legend className={fieldLabel}>Votes per candidate</legend>
          <p className="text-xs text-muted-foreground">
            No seeded candidate list is available for this campaign. Add the names exactly as they
            appear on {formName}.
          </p>
          <ul className="divide-y divide-border rounded-md border border-border">
            {rows.map((row, index) => (
              <li key={row.candidate_id} className="flex items-center gap-3 px-3 py-2.5">
                <div className="min-w-0 flex-1">
                  {row.manual ? (
                    <div className="flex items-center gap-2">
                      <input
                        data-testid={`manual-candidate-name-${index}`}
                        aria-label={`Candidate name ${index + 1}`}
                        placeholder="Candidate name"
                        className="h-9 w-full rounded-md border border-input bg-background px-2 text-sm"
                        value={row.name}
                        onChange={(event) => setRow(index, { name: event.target.value })}
                      />
                      <Button
                        variant="ghost"
                        size="sm"
                        aria-label={`Remove candidate ${index + 1}`}
                        onClick={() => setRows((current) => current.filter((_, i) => i !== index))}
                      >
                        Remove
                      </Button>
                    </div>
                  ) : (
                    <>
                      <p className="truncate text-sm font-medium text-foreground">{row.name}</p>
                      <p className="truncate text-xs text-muted-foreground">
                        {row.party || "Candidate"}
                      </p>
                    </>
                  )}
                </div>
                <input
                  data-testid={`vote-input-${row.candidate_id}`}
                  aria-label={`Votes for ${row.name || "candidate"}`}
                  inputMode="numeric"
                  placeholder="0"
                  className="h-9 w-28 rounded-md border border-input bg-background px-2 text-right font-mono text-sm"
                  value={row.value}
                  onChange={(event) => setRow(index, { value: digitsOnly(event.target.value) })}
                />
              </li>
            ))}
          </ul>
          <Button
            data-testid="add-candidate-row"
            variant="outline"
            size="sm"
            onClick={() =>
              setRows((current) => [
                ...current,
                {
                  candidate_id: `manual-${Date.now()}-${current.length + 1}`,
                  name: "",
                  party: "",
                  value: "",
                  manual: true,
                },
              ])
            }
          >
            <Plus className="size-4" aria-hidden /> Add candidate
          </Button>
          <details className="rounded-md border border-border px-3 py-2">
            <summary className="cursor-pointer text-sm text-foreground">
              Rejected ballots{" "}
              <span className="text-muted-foreground">
                {rejected ? `${formatCount(Number(rejected))} · Edit` : "Add"}
              </span>
            </summary>
            <label className="mt-2 flex items-center justify-between gap-3 text-sm text-muted-foreground">
              Spoilt / no clear mark
              <input
                data-testid="vote-input-rejected"
                aria-label="Rejected ballots"
                inputMode="numeric"
                placeholder="0"
                className="h-9 w-28 rounded-md border border-input bg-background px-2 text-right font-mono text-sm"
                value={rejected}
                onChange={(event) => setRejected(digitsOnly(event.target.value))}
              />
            </label>
          </details>
          <p className="flex justify-between text-sm font-medium text-foreground">
            Total reported{" "}
            <span data-testid="vote-total" className="font-mono">
              {formatCount(voteTotal(rows, rejected))}
            </span>
          </p>
        </fieldset>
        <details
          open={location === "ok" || location === "denied"}
          className="rounded-md border border-border px-3 py-2"
        >
          <summary className="cursor-pointer text-sm text-foreground">
            Location (optional){" "}
            <span className="text-muted-foreground">{position ? "Captured" : "Add"}</span>
          </summary>
          <div className="mt-2 space-y-2">
            <Button
              data-testid="submit-gps"
              variant="outline"
              size="sm"
              disabled={location === "pending"}
              onClick={captureLocation}
            >
              <MapPin className="size-4" aria-hidden />
              {location === "pending"
                ? "Getting location..."
                : position
                  ? "Update location"
                  : "Capture GPS"}
            </Button>
            {position && (
              <p className="font-mono text-xs text-muted-foreground">
                {position.lat.toFixed(5)}, {position.lng.toFixed(5)}
              </p>
            )}
            {location === "denied" && (
              <p className="text-xs text-warning">Location denied. You can still submit.</p>
            )}
            {position && (
              <div data-testid="submit-location-map-slot" aria-label="Captured location">
                <LocationMap points={[{ ...position, label: "Captured location" }]} height={160} />
              </div>
            )}
          </div>
        </details>
        {error && (
          <div
            role="alert"
            className="rounded-md border border-destructive/40 bg-destructive/5 px-3 py-2"
          >
            <p className="text-sm font-semibold text-destructive">Submission needs attention</p>
            <p className="text-sm text-foreground">{error}</p>
          </div>
        )}
        <div className="flex items-center gap-3">
          <Button data-testid="submit-button" type="submit" disabled={!canSubmit}>
            {state === "submitting"
              ? "Submitting..."
              : !online
                ? "Save offline - sync later"
                : `Submit ${formName}`}
          </Button>
          <Link to={dashboard} className="text-sm text-muted-foreground hover:text-foreground">
            Cancel
          </Link>
        </div>
        <p className="text-xs text-muted-foreground">
          Submissions are immutable. Your submitter ID, GPS, and photo are cryptographically hashed
          for audit.
        </p>
      </form>
      <section className="space-y-2">
        <h2 className="text-sm font-semibold text-foreground">Your recent submissions</h2>
        <QueueList
          campaignId={campaignId}
          limit={5}
          emptyText="Nothing queued. Submissions from this phone show up here until they sync."
        />
      </section>
    </Frame>
  );
}
