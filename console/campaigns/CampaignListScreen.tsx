import { ArrowRight, Building2, Plus, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import type { ReactNode } from "react";
import { Link, useNavigate } from "react-router";
import { MfaRequiredError, loadProfile, useAuth, type UserProfile } from "../api";
import { config } from "../platform";
import { Button, ErrorPanel, ThemeMenu, cx } from "../shared";
import { NOT_CHECKED, credentialDiagnosis, supportDetails } from "./accountDiagnosis";
import { PlanBadge, ProductMark, RaceBadge, StatusChip } from "./badges";
import type { Campaign, Party } from "./campaign";
import { leadPrefillFound, listCampaigns, listParties, partyFlagEnabled } from "./campaignApi";
import { raceCount, workspaceSections, type CampaignGroup } from "./groups";
import { displayName, firstName, initials } from "./identity";
import { useEatClock } from "./useEatClock";

type ProfileState =
  | { status: "loading" }
  | { status: "failed"; message: string }
  | { status: "loaded"; profile: UserProfile };

/** A route path inside the console, or an external address (http/https in any case) opened outside. */
function PathLink({
  to,
  className,
  children,
  testId,
}: {
  to: string;
  className?: string;
  children: ReactNode;
  testId?: string;
}) {
  if (/^https?:/i.test(to)) {
    return (
      <a href={to} target="_blank" rel="noreferrer" className={className} data-testid={testId}>
        {children}
      </a>
    );
  }
  return (
    <Link to={to} className={className} data-testid={testId}>
      {children}
    </Link>
  );
}

function useSignOut() {
  const { signOut } = useAuth();
  const [signingOut, setSigningOut] = useState(false);
  const running = useRef(false);
  const run = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    setSigningOut(true);
    try {
      await signOut();
    } catch {
      // the frame's gate says why a sign-out could not finish
    } finally {
      running.current = false;
      setSigningOut(false);
    }
  }, [signOut]);
  return { signingOut, signOut: run };
}

export function CampaignListScreen() {
  const [profile, setProfile] = useState<ProfileState>({ status: "loading" });
  const signOut = useSignOut();

  useEffect(() => {
    let live = true;
    loadProfile().then(
      (loaded) => live && setProfile({ status: "loaded", profile: loaded }),
      (failure: unknown) =>
        live &&
        setProfile({
          status: "failed",
          message: failure instanceof Error ? failure.message : String(failure),
        }),
    );
    return () => {
      live = false;
    };
  }, []);

  if (profile.status === "loading") {
    return (
      <Surface>
        <p role="status" className="p-8 text-sm text-muted-foreground">
          Loading...
        </p>
      </Surface>
    );
  }
  if (profile.status === "failed") return <AccountErrorPage message={profile.message} />;
  return <Workspace profile={profile.profile} signOut={signOut} />;
}

function Surface({ children }: { children: ReactNode }) {
  return (
    <div
      data-surface="admin"
      data-product="tallyvane"
      className="min-h-screen bg-background text-foreground"
    >
      {children}
    </div>
  );
}

function AccountErrorPage({ message }: { message: string }) {
  const [diagnosis, setDiagnosis] = useState(NOT_CHECKED);
  useEffect(() => {
    let live = true;
    void credentialDiagnosis().then((text) => live && setDiagnosis(text));
    return () => {
      live = false;
    };
  }, []);
  return (
    <Surface>
      <main className="mx-auto flex max-w-xl flex-col gap-3 p-8">
        <h1 className="text-lg font-semibold">Could not load your account</h1>
        <p className="text-sm text-muted-foreground">
          Check your connection and reopen Tallyvane. If it keeps happening, sign out and sign in
          again.
        </p>
        <p className="text-sm font-medium">Details for support:</p>
        <pre
          data-testid="account-diagnostics"
          className="overflow-x-auto rounded-md border border-border bg-muted p-3 font-mono text-xs whitespace-pre-wrap"
        >
          {supportDetails(message, diagnosis)}
        </pre>
      </main>
    </Surface>
  );
}

interface ListState {
  campaigns: Campaign[] | null;
  loading: boolean;
  refreshing: boolean;
  error: string | null;
  mfa: boolean;
  /** Shown while the single campaign opens. */
  opening: boolean;
}

function useWorkspaceData() {
  const { loading: authLoading } = useAuth();
  const navigate = useNavigate();
  const [state, setState] = useState<ListState>({
    campaigns: null,
    loading: true,
    refreshing: false,
    error: null,
    mfa: false,
    opening: false,
  });
  const [parties, setParties] = useState<Party[]>([]);
  const [flag, setFlag] = useState(false);
  const live = useRef(true);
  const started = useRef(false);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const load = useCallback(
    async (routing: boolean) => {
      setState((s) => ({ ...s, loading: routing, refreshing: !routing, error: null }));
      try {
        const { campaigns } = await listCampaigns();
        if (!live.current) return;
        if (routing && campaigns.length === 0 && (await leadPrefillFound())) {
          if (live.current) navigate("/new?from=lead", { replace: true });
          return;
        }
        if (!live.current) return;
        if (routing && campaigns.length === 1) {
          setState((s) => ({ ...s, opening: true }));
          navigate(`/campaigns/${encodeURIComponent(campaigns[0].id)}/dashboard`, {
            replace: true,
          });
          return;
        }
        setState((s) => ({ ...s, campaigns }));
      } catch (failure) {
        if (!live.current) return;
        if (failure instanceof MfaRequiredError) {
          setState((s) => ({ ...s, mfa: true }));
        } else {
          const message = failure instanceof Error && failure.message ? failure.message : "";
          setState((s) => ({ ...s, error: message || "Failed to load campaigns" }));
        }
      } finally {
        if (live.current) setState((s) => ({ ...s, loading: false, refreshing: false }));
      }
    },
    [navigate],
  );

  useEffect(() => {
    if (authLoading || started.current) return;
    started.current = true;
    void load(true);
    listParties().then(
      (found) => live.current && setParties(found),
      () => undefined,
    );
    partyFlagEnabled().then(
      (enabled) => live.current && setFlag(enabled),
      () => undefined,
    );
  }, [authLoading, load]);

  return { state, parties, flag, load };
}

function Workspace({
  profile,
  signOut,
}: {
  profile: UserProfile;
  signOut: ReturnType<typeof useSignOut>;
}) {
  const { state, parties, flag, load } = useWorkspaceData();
  const clock = useEatClock();
  const name = displayName(profile);
  const roleLabel = profile.admin_tier || profile.role;
  const first = firstName(name);

  if (state.opening) {
    return (
      <Surface>
        <div
          role="status"
          className="flex min-h-screen items-center justify-center text-sm text-muted-foreground"
        >
          Opening your campaign...
        </div>
      </Surface>
    );
  }

  const campaigns = state.campaigns ?? [];
  const sections = workspaceSections(campaigns, parties, flag);
  const busy = state.loading || state.refreshing;

  return (
    <Surface>
      <header className="sticky top-0 z-10 flex h-14 items-center gap-3 border-b border-border bg-background/95 px-6 backdrop-blur">
        <ProductMark size={28} />
        <span className="flex flex-col leading-tight">
          <span className="text-sm font-semibold">Tallyvane</span>
          <span className="text-xs text-muted-foreground">Workspace</span>
        </span>
        <span className="ml-auto" />
        <ThemeMenu />
        {roleLabel && (
          <span className="hidden items-center gap-1.5 text-xs text-muted-foreground sm:inline-flex">
            <span className="size-1.5 rounded-full bg-success" aria-hidden />
            {roleLabel}
          </span>
        )}
        <Button variant="outline" size="sm" onClick={signOut.signOut} disabled={signOut.signingOut}>
          {signOut.signingOut ? "Signing out..." : "Sign out"}
        </Button>
      </header>

      <main className="mx-auto grid w-full max-w-6xl gap-8 px-6 py-8 lg:grid-cols-[minmax(0,1fr)_18rem]">
        <div className="flex min-w-0 flex-col gap-8">
          <section className="flex flex-col gap-1">
            <h1 className="text-2xl font-semibold tracking-tight">
              {first ? `Welcome back, ${first}.` : "Your workspace"}
            </h1>
            <p className="text-sm text-muted-foreground">
              Pick a campaign to continue, or set up a new race. Every workspace you can reach lives
              on this page.
            </p>
          </section>

          {sections.showParties && (
            <section data-testid="workspace-parties" className="flex flex-col gap-3">
              <SectionHeading
                title="Parties"
                count={sections.partyCount > 0 ? sections.partyCount : null}
              >
                {flag && (
                  <Link to="/parties/new" className={linkButton}>
                    <Plus className="size-3.5" aria-hidden /> New party
                  </Link>
                )}
              </SectionHeading>
              {sections.partyCount === 0 ? (
                <p className="rounded-lg border border-dashed border-border p-4 text-sm text-muted-foreground">
                  A party fields a slate of candidates across several races, each with its own
                  workspace and coordinator. Create one to manage the whole slate from one place.
                </p>
              ) : (
                <div className={grid}>
                  {parties.map((party) => (
                    <PartyCard key={party.id} party={party} />
                  ))}
                  {sections.orphanPartyCampaigns.map((campaign) => (
                    <CampaignCard key={campaign.id} campaign={campaign} />
                  ))}
                </div>
              )}
            </section>
          )}

          <section className="flex flex-col gap-3" aria-labelledby="individual-campaigns">
            <SectionHeading
              id="individual-campaigns"
              title="Individual campaigns"
              count={
                !state.loading && sections.individualEntries.length > 0
                  ? sections.individualEntries.length
                  : null
              }
            >
              <Button variant="outline" size="sm" onClick={() => void load(false)} disabled={busy}>
                <RefreshCw
                  className={cx("size-3.5", state.refreshing && "animate-spin")}
                  aria-hidden
                />
                Refresh
              </Button>
              <Link to="/new" className={linkButton}>
                <Plus className="size-3.5" aria-hidden /> New campaign
              </Link>
            </SectionHeading>
            {state.mfa && (
              <TwoFactorNotice onSignIn={signOut.signOut} disabled={signOut.signingOut} />
            )}
            {!state.mfa && state.error && (
              <ErrorPanel
                title="Could not load campaigns."
                message={state.error}
                onRetry={() => void load(true)}
              />
            )}
            <IndividualContent state={state} entries={sections.individualEntries} />
          </section>
        </div>

        <aside className="flex flex-col gap-6">
          <AccountCard profile={profile} roleLabel={roleLabel} signOut={signOut} />
          <QuickLinks role={profile.role} />
        </aside>
      </main>

      <footer className="mx-auto w-full max-w-6xl px-6 pb-8 text-xs text-muted-foreground">
        Updated {clock}
      </footer>
    </Surface>
  );
}

const grid = "grid gap-3 sm:grid-cols-2 xl:grid-cols-3";
const linkButton =
  "inline-flex h-8 items-center gap-1.5 rounded-md bg-primary px-3 text-xs font-medium text-primary-foreground hover:bg-primary-hover";
const card =
  "flex flex-col gap-2 rounded-lg border border-border bg-card p-4 text-card-foreground transition-colors";

function SectionHeading({
  id,
  title,
  count,
  children,
}: {
  id?: string;
  title: string;
  count: number | null;
  children?: ReactNode;
}) {
  return (
    <div className="flex flex-wrap items-center gap-2">
      <h2 id={id} className="text-base font-semibold">
        {title}
        {count !== null && (
          <span className="ml-2 font-mono text-sm text-muted-foreground">{count}</span>
        )}
      </h2>
      <span className="ml-auto flex items-center gap-2">{children}</span>
    </div>
  );
}

function TwoFactorNotice({ onSignIn, disabled }: { onSignIn: () => void; disabled: boolean }) {
  return (
    <div
      role="alert"
      className="flex flex-col gap-2 rounded-lg border border-warning/40 bg-warning-soft p-4 text-warning-soft-foreground"
    >
      <p className="text-sm font-semibold">Sign in again to see your campaigns.</p>
      <p className="text-sm">
        Two-factor authentication is on for your account, but this session was signed in before you
        set it up. Signing in again asks for your code and restores access. Nothing has been lost.
      </p>
      <div>
        <Button size="sm" onClick={onSignIn} disabled={disabled}>
          Sign in again
        </Button>
      </div>
    </div>
  );
}

function IndividualContent({ state, entries }: { state: ListState; entries: CampaignGroup[] }) {
  if (state.loading) {
    return (
      <div className={grid} aria-busy="true">
        {[0, 1, 2].map((index) => (
          <div
            key={index}
            data-testid="workspace-placeholder"
            className="h-36 animate-pulse rounded-lg border border-border bg-muted"
          />
        ))}
      </div>
    );
  }
  const campaigns = state.campaigns ?? [];
  if (campaigns.length === 0 && !state.error) {
    return (
      <div className="flex flex-col items-start gap-2 rounded-lg border border-dashed border-border p-6">
        <h3 className="text-base font-semibold">Start your first campaign</h3>
        <p className="max-w-prose text-sm text-muted-foreground">
          Tallyvane takes a few minutes to set up: pick the race, attach the polling stations you
          want to monitor, then add the agents who&apos;ll capture Form 34As on the ground.
        </p>
        <Link to="/new" className={linkButton}>
          Create campaign
        </Link>
      </div>
    );
  }
  if (entries.length === 0 && !state.error) {
    return (
      <p className="rounded-lg border border-dashed border-border p-4 text-sm text-muted-foreground">
        All your campaigns run under a party - open the party HQ above to reach each race.
      </p>
    );
  }
  return (
    <div className={grid}>
      {entries.map((group) =>
        group.kind === "single" ? (
          <CampaignCard key={group.campaign.id} campaign={group.campaign} />
        ) : (
          <SlateCard key={group.partyId} group={group} />
        ),
      )}
    </div>
  );
}

function dashboardPath(campaign: Campaign): string {
  return `/campaigns/${encodeURIComponent(campaign.id)}/dashboard`;
}

function areaLine(campaign: Campaign): string {
  return [campaign.ward_name, campaign.constituency_name, campaign.county_name]
    .filter(Boolean)
    .join(" / ");
}

function stationCount(count: number): string {
  return `${count.toLocaleString("en-KE")} ${count === 1 ? "station" : "stations"}`;
}

function CampaignCard({ campaign }: { campaign: Campaign }) {
  const area = areaLine(campaign);
  return (
    <Link
      to={dashboardPath(campaign)}
      data-testid="workspace-campaign"
      className={cx(card, "group hover:border-primary/50 hover:bg-accent-soft/40")}
    >
      <span className="flex flex-wrap items-center gap-1.5">
        <RaceBadge raceType={campaign.race_type} />
        <PlanBadge campaign={campaign} />
        <StatusChip status={campaign.status} />
      </span>
      <span className="text-sm leading-snug font-semibold">{campaign.name}</span>
      <span className="text-xs text-muted-foreground">
        {campaign.candidate_name}
        {campaign.candidate_party && ` · ${campaign.candidate_party}`}
      </span>
      {area && <span className="text-xs text-muted-foreground">{area}</span>}
      <span className="mt-auto flex items-center justify-between pt-2 text-xs">
        <span className="font-mono text-muted-foreground">
          {stationCount(campaign.station_count)}
        </span>
        <span className="inline-flex items-center gap-1 font-medium text-primary">
          Open{" "}
          <ArrowRight
            className="size-3 transition-transform group-hover:translate-x-0.5"
            aria-hidden
          />
        </span>
      </span>
    </Link>
  );
}

function SlateCard({ group }: { group: Extract<CampaignGroup, { kind: "slate" }> }) {
  const [open, setOpen] = useState(false);
  return (
    <div data-testid="workspace-party-group" className={card}>
      <span>
        <span className="inline-flex items-center rounded-md bg-primary px-2 py-0.5 text-[11px] font-medium text-primary-foreground">
          Party · {raceCount(group.campaigns.length)}
        </span>
      </span>
      <span data-testid="workspace-party-name" className="text-sm font-semibold">
        {group.partyName}
      </span>
      <Button
        variant="link"
        className="self-start p-0 text-xs"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        {open ? "Hide races" : "Show races"}
      </Button>
      {open && (
        <ul className="flex flex-col divide-y divide-border border-t border-border">
          {group.campaigns.map((campaign) => (
            <li key={campaign.id}>
              <Link
                to={dashboardPath(campaign)}
                data-testid="workspace-party-race"
                className="flex items-center gap-2 py-2 text-xs hover:text-primary"
              >
                <RaceBadge raceType={campaign.race_type} />
                <span className="min-w-0 flex-1 truncate">
                  {campaign.candidate_name || campaign.name}
                </span>
                <StatusChip status={campaign.status} />
              </Link>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function PartyCard({ party }: { party: Party }) {
  return (
    <Link
      to={`/parties/${encodeURIComponent(party.id)}`}
      data-testid="workspace-party"
      className={cx(card, "group hover:border-primary/50")}
    >
      <span>
        <span className="inline-flex items-center gap-1 rounded-md bg-primary px-2 py-0.5 text-[11px] font-medium text-primary-foreground">
          <Building2 className="size-3" aria-hidden /> Party · {raceCount(party.child_count)}
        </span>
      </span>
      <span className="text-sm font-semibold">{party.name}</span>
      <span className="mt-auto inline-flex items-center gap-1 pt-2 text-xs font-medium text-primary">
        Open HQ <ArrowRight className="size-3" aria-hidden />
      </span>
    </Link>
  );
}

function memberSince(createdAt: string | null): string | null {
  if (!createdAt) return null;
  const date = new Date(createdAt);
  if (Number.isNaN(date.getTime())) return null;
  return date.toLocaleDateString(undefined, { month: "short", day: "numeric", year: "numeric" });
}

function AccountCard({
  profile,
  roleLabel,
  signOut,
}: {
  profile: UserProfile;
  roleLabel: string;
  signOut: ReturnType<typeof useSignOut>;
}) {
  const since = memberSince(profile.created_at);
  const rows: [string, string | null][] = [
    ["Email", profile.email],
    ["Phone", profile.phone],
    ["Member since", since],
  ];
  const accountLink = "text-sm text-primary underline-offset-4 hover:underline";
  return (
    <section aria-labelledby="account-card" className={cx(card, "gap-3")}>
      <h2
        id="account-card"
        className="text-xs font-medium tracking-wide text-muted-foreground uppercase"
      >
        Account
      </h2>
      <div className="flex items-center gap-3">
        <span className="flex size-10 items-center justify-center rounded-full bg-primary text-sm font-semibold text-primary-foreground">
          {initials(profile)}
        </span>
        <span className="flex min-w-0 flex-col">
          <span className="truncate text-sm font-semibold">{displayName(profile)}</span>
          <span className="truncate text-xs text-muted-foreground">{roleLabel}</span>
        </span>
      </div>
      <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-xs">
        {rows
          .filter(([, value]) => Boolean(value))
          .map(([label, value]) => (
            <div key={label} className="contents">
              <dt className="text-muted-foreground">{label}</dt>
              <dd className="truncate">{value}</dd>
            </div>
          ))}
      </dl>
      <div className="flex flex-col items-start gap-1">
        <Link to="/account" className={accountLink}>
          Manage account →
        </Link>
        <Link to="/account/security" className={accountLink}>
          Sign-in and security →
        </Link>
        <button
          type="button"
          className={cx(accountLink, "cursor-pointer")}
          onClick={signOut.signOut}
          disabled={signOut.signingOut}
        >
          Sign out →
        </button>
      </div>
    </section>
  );
}

const QUICK_LINKS: { label: string; to: string; description: string }[] = [
  {
    label: "Help Center",
    to: "/help",
    description:
      "Guides, concepts, and reference - from first sign-in through election-night vote protection and field operations.",
  },
  {
    label: "Start a new campaign",
    to: "/new",
    description: "Run the setup wizard for a fresh race - country, election, position, stations.",
  },
  {
    label: "FAQ",
    to: "/faq",
    description: "Common questions about Form 34A capture, agent deployment, and the audit trail.",
  },
  {
    label: "Help Center",
    to: "/help",
    description: "Task-by-task guides, the field guide, and what changed recently.",
  },
  {
    label: "Privacy + terms",
    to: "/privacy",
    description: "DPA compliance, data handling, terms of service.",
  },
];

function QuickLinks({ role }: { role: string }) {
  const links =
    role === "platform_admin"
      ? [
          {
            label: "Platform admin",
            to: config.platformAdminUrl,
            description:
              "Cross-product admin console - elections, candidates, agents, flags, billing, audit log.",
          },
          ...QUICK_LINKS,
        ]
      : QUICK_LINKS;
  return (
    <section aria-labelledby="quick-links" className="flex flex-col gap-2">
      <h2
        id="quick-links"
        className="text-xs font-medium tracking-wide text-muted-foreground uppercase"
      >
        Quick links
      </h2>
      <ul className="flex flex-col gap-1">
        {links.map((link, index) => (
          <li key={`${link.label}-${index}`}>
            <PathLink
              to={link.to}
              className="flex flex-col rounded-md px-2 py-1.5 hover:bg-muted"
              testId="quick-link"
            >
              <span className="text-sm font-medium">{link.label}</span>
              <span className="text-xs text-muted-foreground">{link.description}</span>
            </PathLink>
          </li>
        ))}
      </ul>
    </section>
  );
}
