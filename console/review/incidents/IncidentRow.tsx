import { Camera, MapPin, Phone } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { config } from "../../platform";
import { LocationMap } from "../../results";
import { StatusBadge, cx } from "../../shared";
import { IncidentMenu } from "./IncidentMenu";
import {
  SEVERITY_INFO,
  STATUS_INFO,
  extraAnswers,
  reportedAge,
  showablePhoto,
  typeLabel,
  type Incident,
} from "./records";
import type { TriageChoice } from "./useIncidents";

const MAP_HEIGHT = 160;

/** True while the element is on screen or near it, so that only a few maps exist at once. */
function useNearScreen<T extends Element>() {
  const ref = useRef<T>(null);
  const [near, setNear] = useState(false);
  useEffect(() => {
    const element = ref.current;
    if (!element || typeof IntersectionObserver === "undefined") {
      setNear(true);
      return;
    }
    const observer = new IntersectionObserver(
      (entries) => setNear(entries.some((entry) => entry.isIntersecting)),
      { rootMargin: "300px 0px" },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return [ref, near] as const;
}

function IncidentMap({ lat, lng, label }: { lat: number; lng: number; label: string }) {
  const [ref, near] = useNearScreen<HTMLDivElement>();
  return (
    <div ref={ref} style={{ minHeight: near ? undefined : MAP_HEIGHT }}>
      {near && <LocationMap points={[{ lat, lng, label }]} height={MAP_HEIGHT} />}
    </div>
  );
}

function mapSearchUrl(lat: number, lng: number): string {
  return `${config.mapSearchUrl}?query=${encodeURIComponent(`${lat},${lng}`)}`;
}

export function IncidentRow({
  incident,
  busy,
  canTriage,
  now,
  onTriage,
}: {
  incident: Incident;
  busy: boolean;
  canTriage: boolean;
  now: number;
  onTriage: (choice: TriageChoice) => void;
}) {
  const severity = SEVERITY_INFO[incident.severity] ?? SEVERITY_INFO.low;
  const status = STATUS_INFO[incident.status] ?? STATUS_INFO.open;
  const located = typeof incident.gps_lat === "number" && typeof incident.gps_lng === "number";
  const answers = extraAnswers(incident.custom_fields);
  const reportedAt = Date.parse(incident.submitted_at);
  return (
    <li
      data-testid="incident-row"
      data-incident-id={incident.id}
      aria-busy={busy || undefined}
      className={cx(
        "flex gap-4 rounded-lg border border-border bg-card p-4 transition-opacity",
        busy && "opacity-50",
      )}
    >
      <div className="flex min-w-0 flex-1 flex-col gap-2">
        <div className="flex flex-wrap items-center gap-1.5">
          <StatusBadge tone="neutral">
            <bdi>{typeLabel(incident.incident_type)}</bdi>
          </StatusBadge>
          <span title={`Severity: ${severity.label}`}>
            <StatusBadge tone={severity.tone}>{severity.label}</StatusBadge>
          </span>
          <StatusBadge tone={status.tone}>{status.label}</StatusBadge>
        </div>
        <h3 className="text-sm font-semibold break-words [unicode-bidi:isolate]">
          {incident.title}
        </h3>
        {incident.description && (
          <p className="text-sm break-words whitespace-pre-wrap text-muted-foreground [unicode-bidi:isolate]">
            {incident.description}
          </p>
        )}
        <div className="flex flex-wrap items-center gap-x-3 gap-y-1 text-xs text-muted-foreground">
          <span className="inline-flex min-w-0 items-center gap-1 break-words">
            <MapPin className="size-3.5 shrink-0" aria-hidden />
            <bdi>{incident.station_name || `Station ${incident.station_id}`}</bdi> · #
            {incident.station_id}
          </span>
          <span className="inline-flex min-w-0 flex-wrap items-center gap-1 break-words">
            Reported by <bdi>{incident.agent_name || "Field agent"}</bdi>
            {incident.agent_phone && (
              <>
                {" · "}
                <a
                  href={`tel:${incident.agent_phone}`}
                  className="inline-flex items-center gap-1 text-foreground underline-offset-2 hover:underline"
                >
                  <Phone className="size-3" aria-hidden />
                  <bdi>{incident.agent_phone}</bdi>
                </a>
              </>
            )}
          </span>
          {located && (
            <a
              href={mapSearchUrl(incident.gps_lat as number, incident.gps_lng as number)}
              target="_blank"
              rel="noreferrer"
              className="font-mono text-foreground underline-offset-2 hover:underline"
            >
              {(incident.gps_lat as number).toFixed(4)}, {(incident.gps_lng as number).toFixed(4)}
            </a>
          )}
          {showablePhoto(incident.photo_download_url) && (
            <a
              href={incident.photo_download_url}
              target="_blank"
              rel="noreferrer"
              className="inline-flex items-center gap-1.5 text-foreground underline-offset-2 hover:underline"
            >
              <img
                src={incident.photo_download_url}
                alt="Incident photo"
                width={40}
                height={40}
                className="size-10 rounded-sm border border-border object-cover"
              />
              <Camera className="size-3" aria-hidden />
              View photo
            </a>
          )}
        </div>
        {located && (
          <IncidentMap
            lat={incident.gps_lat as number}
            lng={incident.gps_lng as number}
            label={incident.title || "Incident location"}
          />
        )}
        {answers.length > 0 && (
          <section aria-label="Additional details" className="flex flex-col gap-1">
            <h4 className="text-xs font-medium text-muted-foreground">Additional details</h4>
            <dl className="grid grid-cols-[minmax(0,max-content)_minmax(0,1fr)] gap-x-3 gap-y-0.5 text-xs">
              {answers.map((answer) => (
                <div key={answer.key} className="contents">
                  <dt className="break-words text-muted-foreground">
                    <bdi>{answer.label}</bdi>
                  </dt>
                  <dd className="break-words whitespace-pre-wrap">
                    <bdi>{answer.text}</bdi>
                  </dd>
                </div>
              ))}
            </dl>
          </section>
        )}
      </div>
      <div className="flex shrink-0 flex-col items-end gap-2">
        <span
          className="text-xs whitespace-nowrap text-muted-foreground"
          title={
            Number.isNaN(reportedAt) ? undefined : new Date(reportedAt).toLocaleString("en-KE")
          }
        >
          {reportedAge(incident.submitted_at, now)}
        </span>
        {canTriage && <IncidentMenu incident={incident} busy={busy} onTriage={onTriage} />}
      </div>
    </li>
  );
}
