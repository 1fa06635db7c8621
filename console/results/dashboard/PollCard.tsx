import { memo } from "react";
import { Link } from "react-router";
import { formatCount } from "../../shared";
import { Card } from "./Card";
import type { Poll } from "./types";

const pct = (value: number) => `${value.toFixed(1)}%`;

export function pollDescription(poll: Poll): string {
  let text = poll.fieldwork_end
    ? `${poll.pollster} - people were asked up to ${poll.fieldwork_end}`
    : `${poll.pollster} - published ${poll.published_date}`;
  const details = [
    poll.sample_size ? `${formatCount(poll.sample_size)} people asked` : null,
    poll.margin_of_error ? `margin ±${poll.margin_of_error}%` : null,
    poll.methodology || null,
  ].filter((detail): detail is string => Boolean(detail));
  if (details.length > 0) text += `. ${details.join(" · ")}.`;
  return text;
}

// Memoised: the dashboard redraws on every live snapshot, this panel only when its own inputs change.
export const PollSection = memo(function PollSection({
  campaignId,
  poll,
}: {
  campaignId: string;
  poll: Poll;
}) {
  const rows = [...poll.results].sort((a, b) => b.pct - a.pct);
  const top = Math.max(...rows.map((row) => row.pct), poll.undecided_pct ?? 0, 1);
  return (
    <section aria-label="Opinion Polls" className="flex flex-col gap-2">
      <div>
        <h2 className="text-base font-semibold tracking-tight">Opinion Polls</h2>
        <p className="text-sm text-muted-foreground">
          The newest published poll your campaign added. Polls ask people what they intend; the
          count above is votes actually reported.
        </p>
      </div>
      <Card
        title="Latest published poll"
        actions={
          <Link
            to={`/campaigns/${campaignId}/polls`}
            className="text-sm text-primary hover:underline"
          >
            View trend
          </Link>
        }
      >
        <p className="text-sm text-muted-foreground">{pollDescription(poll)}</p>
        <ul className="flex flex-col gap-2">
          {rows.map((row) => (
            <PollRow
              key={row.candidate_name}
              name={row.candidate_name}
              party={row.party_name}
              value={row.pct}
              top={top}
            />
          ))}
          {poll.undecided_pct !== null && poll.undecided_pct !== undefined && (
            <PollRow name="Undecided" value={poll.undecided_pct} top={top} muted />
          )}
        </ul>
      </Card>
    </section>
  );
});

function PollRow({
  name,
  party,
  value,
  top,
  muted,
}: {
  name: string;
  party?: string;
  value: number;
  top: number;
  muted?: boolean;
}) {
  return (
    <li className="grid grid-cols-[minmax(0,12rem)_minmax(0,1fr)_3.5rem] items-center gap-3 text-sm">
      <span className="flex min-w-0 flex-col">
        <span className="truncate font-medium">{name}</span>
        {party && <span className="truncate text-xs text-muted-foreground">{party}</span>}
      </span>
      <span className="h-2 overflow-hidden rounded-full bg-muted">
        <span
          className={muted ? "block h-full bg-muted-foreground/50" : "block h-full bg-primary"}
          style={{ width: `${(value / top) * 100}%` }}
        />
      </span>
      <span className="text-right font-mono text-xs">{pct(value)}</span>
    </li>
  );
}
