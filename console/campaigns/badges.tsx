// The campaign's small labels: race badge, plan badge, status chip, product mark.
import * as Tooltip from "@radix-ui/react-tooltip";
import { cx } from "../shared";
import { campaignStatus, planTier, raceTypeInfo, type Campaign } from "./campaign";

/** Dot in the race's accent, form code, "·" and label; nothing for an unknown race type. */
export function RaceBadge({
  raceType,
  className,
}: {
  raceType: string | undefined;
  className?: string;
}) {
  const info = raceTypeInfo(raceType);
  if (!info) return null;
  return (
    <Tooltip.Provider delayDuration={300}>
      <Tooltip.Root>
        <Tooltip.Trigger asChild>
          <span
            data-testid="race-badge"
            className={cx(
              "inline-flex items-center gap-1.5 rounded-full border border-border bg-card px-2 py-0.5 text-[11px] whitespace-nowrap text-foreground",
              className,
            )}
          >
            <span
              className="size-1.5 rounded-full"
              style={{ backgroundColor: info.accent }}
              aria-hidden
            />
            <span className="font-mono">{info.formCode}</span>
            <span className="text-muted-foreground">·</span>
            <span>{info.label}</span>
          </span>
        </Tooltip.Trigger>
        <Tooltip.Portal>
          <Tooltip.Content
            sideOffset={4}
            className="z-50 rounded-md bg-foreground px-2 py-1 text-xs text-background"
          >
            {`${info.formName} - ${info.label}`}
          </Tooltip.Content>
        </Tooltip.Portal>
      </Tooltip.Root>
    </Tooltip.Provider>
  );
}

/** The tier label, plus " · <race_count> races" for the party tier. */
export function planBadgeText(
  campaign: Pick<Campaign, "plan_tier" | "race_count">,
  useName = false,
) {
  const tier = planTier(campaign.plan_tier);
  const base = useName ? tier.planName : tier.label;
  return tier.tier === "party" ? `${base} · ${campaign.race_count} races` : base;
}

export function PlanBadge({
  campaign,
  useName = false,
}: {
  campaign: Pick<Campaign, "plan_tier" | "race_count">;
  useName?: boolean;
}) {
  const tier = planTier(campaign.plan_tier);
  return (
    <span
      data-testid="plan-badge"
      className={cx(
        "inline-flex items-center rounded-md px-2 py-0.5 text-[11px] font-medium whitespace-nowrap",
        tier.badge === "primary"
          ? "bg-primary text-primary-foreground"
          : "bg-secondary text-secondary-foreground",
      )}
    >
      {planBadgeText(campaign, useName)}
    </span>
  );
}

const chipTones = {
  success: "bg-success-soft text-success-soft-foreground [--chip-dot:var(--success)]",
  warning: "bg-warning-soft text-warning-soft-foreground [--chip-dot:var(--warning)]",
  pending: "bg-muted text-muted-foreground [--chip-dot:var(--muted-foreground)]",
  accent: "bg-accent-soft text-accent-soft-foreground [--chip-dot:var(--accent)]",
} as const;

/** Square-cornered mono capitals with a square dot, coloured by the status. */
export function StatusChip({ status }: { status: string }) {
  const info = campaignStatus(status);
  const tone = info.tone as keyof typeof chipTones;
  return (
    <span
      data-testid="status-chip"
      data-tone={info.tone}
      className={cx(
        "inline-flex items-center gap-1.5 rounded-none px-1.5 py-0.5 font-mono text-[10px] font-medium tracking-wide whitespace-nowrap uppercase",
        chipTones[tone] ?? chipTones.accent,
      )}
    >
      <span className="size-1.5 bg-[var(--chip-dot)]" aria-hidden />
      {info.label}
    </span>
  );
}

/** The product mark: a green square badge with a white tick over a ballot line. */
export function ProductMark({ size = 28, className }: { size?: number; className?: string }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 32 32"
      className={cx("shrink-0", className)}
      aria-hidden
      focusable="false"
    >
      <rect width="32" height="32" rx="7" fill="#087a4f" />
      <path
        d="M9 16.5l4.5 4.5L23 11.5"
        fill="none"
        stroke="#fff"
        strokeWidth="2.6"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
      <path d="M9 25h14" stroke="#fff" strokeWidth="1.6" strokeLinecap="round" opacity="0.7" />
    </svg>
  );
}
