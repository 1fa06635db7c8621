import * as Dialog from "@radix-ui/react-dialog";
import * as Tooltip from "@radix-ui/react-tooltip";
import {
  ChartColumn,
  CircleHelp,
  ClipboardCheck,
  Compass,
  LayoutDashboard,
  LayoutGrid,
  LogOut,
  MapPin,
  MessageSquare,
  MessageSquareText,
  PanelLeft,
  TriangleAlert,
  Upload,
  UserRound,
  Vote,
} from "lucide-react";
import type { LucideIcon } from "lucide-react";
import {
  memo,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
} from "react";
import { Link, NavLink, Outlet, useLocation, useNavigate, useParams } from "react-router";
import { useAuth, type AuthUser } from "../api";
import { config } from "../platform";
import { ScreenBoundary, ThemeMenu, Toaster, cx, useTheme } from "../shared";
import { PlanBadge, ProductMark } from "./badges";
import { raceLabel, type Campaign } from "./campaign";
import { CampaignContext, CapabilityContext } from "./contexts";
import { CriticalAlertBanner } from "./CriticalAlertBanner";
import { readItem, readSidebarExpanded, storeSidebarExpanded, writeItem } from "./deviceStorage";
import { displayName, initials } from "./identity";
import {
  NAV_ITEMS,
  activeSection,
  badgeText,
  bottomBarSections,
  groupSections,
  sectionPart,
  sectionTitle,
  visibleSections,
  type NavItem,
} from "./navigation";
import { NotificationsBell } from "./NotificationsBell";
import { useNotifications, type NotificationsState } from "./notifications";
import { WithTooltip } from "./WithTooltip";
import { RaceSwitcher, useSlateRaces } from "./RaceSwitcher";
import { createShortcutListener } from "./shortcuts";
import { criticalBanner, dismissKey, reviewBadge, useNoFeed, type UseShellFeed } from "./shellFeed";
import { requestTour, tourForSection, useSectionTour } from "./tours";
import { useCampaignSession } from "./useCampaignSession";

const SECTION_ICONS: Record<string, LucideIcon> = {
  dashboard: LayoutDashboard,
  stations: MapPin,
  submit: Upload,
  review: ClipboardCheck,
  incidents: TriangleAlert,
  drilldown: ChartColumn,
  debrief: MessageSquareText,
  races: Vote,
};

const NARROW_QUERY = "(max-width: 767px)";

function useNarrowWindow(): boolean {
  return useSyncExternalStore(
    (notify) => {
      const query = window.matchMedia?.(NARROW_QUERY);
      query?.addEventListener("change", notify);
      return () => query?.removeEventListener("change", notify);
    },
    () => window.matchMedia?.(NARROW_QUERY).matches ?? false,
  );
}

/** The campaign's name, or its stand-in before (or without) a loaded campaign. */
export function campaignDisplayName(campaign: Campaign | null, campaignId: string): string {
  if (campaign) return campaign.name;
  return campaignId === "demo" ? "Demo campaign" : `Campaign ${campaignId.slice(0, 8)}`;
}

function userPerson(user: AuthUser | null) {
  return { full_name: user?.user_metadata.full_name ?? null, email: user?.email ?? null };
}

export function CampaignShell({ useFeed = useNoFeed }: { useFeed?: UseShellFeed }) {
  const { campaignId = "" } = useParams();
  const location = useLocation();
  const navigate = useNavigate();
  const { resolved } = useTheme();
  const { user, signOut } = useAuth();
  const narrow = useNarrowWindow();
  const { campaignValue, capabilityValue } = useCampaignSession(campaignId);
  const { campaign, loaded: campaignLoaded } = campaignValue;
  const snapshot = useFeed(campaignId);
  const notifications = useNotifications(campaignId);
  const [expanded, setExpanded] = useState(readSidebarExpanded);
  const [sheetOpen, setSheetOpen] = useState(false);
  const [dismissals, setDismissals] = useState(0);

  const review = reviewBadge(snapshot);
  const reviewCount = review?.count ?? 0;
  const reviewTone = review?.tone;
  const shown = useMemo(
    () =>
      visibleSections(NAV_ITEMS, capabilityValue.has).map((item) =>
        item.segment === "review" && reviewCount > 0
          ? { ...item, badge: reviewCount, badgeTone: reviewTone }
          : item,
      ),
    [capabilityValue, reviewCount, reviewTone],
  );
  const shownRef = useRef(shown);
  shownRef.current = shown;

  const pathname = location.pathname;
  const section = sectionPart(pathname, campaignId);
  const active = activeSection(shown, pathname, campaignId);
  const title = sectionTitle(shown, pathname, campaignId);
  const tour = tourForSection(section || "dashboard");
  useSectionTour(
    campaignId,
    section || "dashboard",
    campaignLoaded && campaign?.tours_enabled !== false,
  );

  const toggleSidebar = useCallback(() => {
    if (window.matchMedia?.(NARROW_QUERY).matches) {
      setSheetOpen((open) => !open);
      return;
    }
    setExpanded((current) => {
      storeSidebarExpanded(!current);
      return !current;
    });
  }, []);

  useEffect(() => {
    const listener = createShortcutListener({
      sections: () => shownRef.current,
      open: (segment) => navigate(`/campaigns/${encodeURIComponent(campaignId)}/${segment}`),
      toggleSidebar,
    });
    window.addEventListener("keydown", listener);
    return () => window.removeEventListener("keydown", listener);
  }, [campaignId, navigate, toggleSidebar]);

  useEffect(() => setSheetOpen(false), [pathname]);

  const banner = criticalBanner(
    snapshot,
    campaignId,
    pathname,
    (alertId) => readItem(dismissKey(campaignId, alertId)) !== null,
  );
  void dismissals; // a dismissal re-reads the records above

  const name = campaignDisplayName(campaign, campaignId);
  const slateRaces = useSlateRaces(campaign);

  const sidebar = (rail: boolean) => (
    <SidebarContent
      rail={rail}
      campaignId={campaignId}
      campaign={campaign}
      name={name}
      section={section}
      slateRaces={slateRaces}
      shown={shown}
      active={active}
      user={user}
      signOut={signOut}
    />
  );

  return (
    <CampaignContext.Provider value={campaignValue}>
      <CapabilityContext.Provider value={capabilityValue}>
        <Tooltip.Provider delayDuration={300}>
          <div
            data-testid="varirad-shell"
            data-surface="admin"
            data-product="tallyvane"
            className="flex min-h-screen bg-background text-foreground"
          >
            {!narrow && (
              <aside
                data-state={expanded ? "expanded" : "collapsed"}
                className={cx(
                  "sticky top-0 flex h-screen shrink-0 flex-col border-r border-sidebar-border bg-sidebar text-sidebar-foreground transition-[width] duration-200",
                  expanded ? "w-64" : "w-12",
                )}
              >
                {sidebar(!expanded)}
              </aside>
            )}
            {narrow && (
              <Dialog.Root open={sheetOpen} onOpenChange={setSheetOpen}>
                <Dialog.Portal>
                  <Dialog.Overlay className="fixed inset-0 z-40 bg-black/40" />
                  <Dialog.Content
                    aria-describedby={undefined}
                    className="fixed inset-y-0 left-0 z-50 flex w-72 flex-col border-r border-sidebar-border bg-sidebar text-sidebar-foreground shadow-xl"
                  >
                    <Dialog.Title className="sr-only">Tallyvane sections</Dialog.Title>
                    {sidebar(false)}
                  </Dialog.Content>
                </Dialog.Portal>
              </Dialog.Root>
            )}
            <div className="flex min-w-0 flex-1 flex-col">
              <header className="sticky top-0 z-30 flex h-14 shrink-0 items-center gap-2 border-b border-border bg-background/95 px-3 backdrop-blur md:px-4">
                <WithTooltip label="Toggle sidebar">
                  <button
                    type="button"
                    aria-label="Toggle sidebar"
                    onClick={toggleSidebar}
                    className="flex size-8 cursor-pointer items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground"
                  >
                    <PanelLeft className="size-4" aria-hidden />
                  </button>
                </WithTooltip>
                {narrow ? (
                  <Link
                    to="/workspace"
                    data-testid="varirad-shell-home-mobile"
                    aria-label="Workspace"
                    className="flex items-center gap-2 text-sm font-semibold"
                  >
                    <ProductMark size={24} /> Tallyvane
                  </Link>
                ) : (
                  <>
                    <span className="h-5 w-px bg-border" aria-hidden />
                    <nav
                      aria-label="Breadcrumb"
                      className="flex min-w-0 items-center gap-1.5 text-sm"
                    >
                      <Link to="/workspace" className="text-muted-foreground hover:text-foreground">
                        Tallyvane
                      </Link>
                      {campaignLoaded && campaign && (
                        <>
                          <span className="text-muted-foreground">/</span>
                          <span className="max-w-64 truncate text-muted-foreground">
                            {campaign.name}
                          </span>
                        </>
                      )}
                      <span className="text-muted-foreground">/</span>
                      <span className="truncate font-medium" aria-current="page">
                        {title}
                      </span>
                    </nav>
                  </>
                )}
                <span className="ml-auto" />
                <HeaderTools
                  campaign={campaign}
                  campaignId={campaignId}
                  hasTour={tour !== null}
                  narrow={narrow}
                  notifications={notifications}
                />
              </header>
              {banner && (
                <CriticalAlertBanner
                  banner={banner}
                  campaignId={campaignId}
                  onDismiss={() => {
                    writeItem(dismissKey(campaignId, banner.alert.id), "1");
                    setDismissals((count) => count + 1);
                  }}
                />
              )}
              <main className={cx("min-w-0 flex-1", narrow && "pb-16")}>
                <ScreenBoundary>
                  <Outlet />
                </ScreenBoundary>
              </main>
              {narrow && <BottomBar campaignId={campaignId} shown={shown} active={active} />}
            </div>
            <Toaster theme={resolved} />
          </div>
        </Tooltip.Provider>
      </CapabilityContext.Provider>
    </CampaignContext.Provider>
  );
}

// Memoised, like the sidebar: the shell redraws on every live snapshot, these
// only when their own inputs change.
const HeaderTools = memo(function HeaderTools({
  campaign,
  campaignId,
  hasTour,
  narrow,
  notifications,
}: {
  campaign: Campaign | null;
  campaignId: string;
  hasTour: boolean;
  narrow: boolean;
  notifications: NotificationsState;
}) {
  const tool =
    "flex h-8 cursor-pointer items-center gap-1.5 rounded-md px-2 text-sm text-muted-foreground hover:bg-muted hover:text-foreground";
  return (
    <div className="flex items-center gap-1">
      {campaign?.party_account_id ? (
        <span className="hidden rounded-md bg-secondary px-2 py-0.5 text-[11px] font-medium text-secondary-foreground lg:inline">
          Part of {campaign.party_name || "party"}
        </span>
      ) : (
        campaign && (
          <WithTooltip label="Plan and billing">
            <Link
              to={`/campaigns/${encodeURIComponent(campaignId)}/billing`}
              className="hidden lg:inline-flex"
            >
              <PlanBadge campaign={campaign} useName />
              <span className="sr-only"> - Plan and billing</span>
            </Link>
          </WithTooltip>
        )
      )}
      {hasTour && (
        <WithTooltip label="Show me around">
          <button type="button" className={tool} onClick={requestTour} aria-label="Show me around">
            <Compass className="size-4" aria-hidden />
            {!narrow && <span className="hidden xl:inline">Show me around</span>}
          </button>
        </WithTooltip>
      )}
      <WithTooltip label="Help Center">
        <Link to="/help" aria-label="Help Center (opens in a new tab)" className={tool}>
          <CircleHelp className="size-4" aria-hidden />
        </Link>
      </WithTooltip>
      <WithTooltip label="Send feedback">
        <a
          href={config.feedbackUrl}
          target="_blank"
          rel="noreferrer"
          aria-label="Send feedback"
          className={tool}
        >
          <MessageSquare className="size-4" aria-hidden />
        </a>
      </WithTooltip>
      <NotificationsBell state={notifications} />
      <WithTooltip label="Account">
        <Link to="/account" aria-label="Account" className={tool}>
          <UserRound className="size-4" aria-hidden />
        </Link>
      </WithTooltip>
      <WithTooltip label="Theme">
        <span>
          <ThemeMenu />
        </span>
      </WithTooltip>
    </div>
  );
});

function SectionIcon({ segment }: { segment: string }) {
  const Icon = SECTION_ICONS[segment];
  return Icon ? <Icon className="size-4 shrink-0" aria-hidden /> : null;
}

/** A section's count badge: the tone's colour with its own foreground token. */
function badgeColours(item: NavItem): string {
  return item.badgeTone === "critical"
    ? "bg-destructive text-destructive-foreground"
    : "bg-warning text-warning-foreground";
}

function SectionBadge({ item, cap }: { item: NavItem; cap: 9 | 99 }) {
  if (!item.badge || item.badge <= 0) return null;
  return (
    <span
      data-testid={`nav-badge-${item.segment}`}
      data-tone={item.badgeTone}
      className={cx(
        "ml-auto flex h-4 min-w-4 items-center justify-center rounded-full px-1 font-mono text-[10px] leading-none font-semibold",
        badgeColours(item),
      )}
    >
      {badgeText(item.badge, cap)}
    </span>
  );
}

const SidebarContent = memo(function SidebarContent({
  rail,
  campaignId,
  campaign,
  name,
  section,
  slateRaces,
  shown,
  active,
  user,
  signOut,
}: {
  rail: boolean;
  campaignId: string;
  campaign: Campaign | null;
  name: string;
  section: string;
  slateRaces: Campaign[];
  shown: NavItem[];
  active: NavItem | null;
  user: AuthUser | null;
  signOut: () => Promise<void>;
}) {
  const [signingOut, setSigningOut] = useState(false);
  const person = userPerson(user);
  const fullName = displayName(person);
  const runSignOut = async () => {
    if (signingOut) return;
    setSigningOut(true);
    try {
      await signOut();
    } catch {
      setSigningOut(false);
    }
  };
  const race = campaign ? raceLabel(campaign.race_type) : "";
  return (
    <>
      <div
        className={cx(
          "flex items-center gap-2 border-b border-sidebar-border",
          rail ? "justify-center p-2" : "p-3",
        )}
      >
        <ProductMark size={28} />
        {!rail && (
          <div className="flex min-w-0 flex-1 flex-col">
            <WithTooltip label="Back to all campaigns">
              <Link
                to="/workspace"
                data-testid="varirad-nav-home"
                className="text-sm font-semibold hover:text-primary"
              >
                Tallyvane<span className="sr-only"> - All campaigns</span>
              </Link>
            </WithTooltip>
            {campaign && slateRaces.length > 1 ? (
              <RaceSwitcher campaign={campaign} races={slateRaces} name={name} section={section} />
            ) : (
              <span className="truncate text-xs text-muted-foreground" title={name}>
                {name}
              </span>
            )}
            {race && <span className="text-[11px] text-muted-foreground">{race}</span>}
          </div>
        )}
      </div>
      <nav
        data-testid="varirad-nav"
        aria-label="Tallyvane sections"
        className={cx("flex flex-1 flex-col gap-3 overflow-y-auto", rail ? "p-1.5" : "p-2")}
      >
        {groupSections(shown).map(({ group, items }) => (
          <div key={group} className="flex flex-col gap-0.5">
            {!rail && (
              <span className="px-2 pt-1 pb-0.5 text-[11px] font-medium tracking-wide text-muted-foreground uppercase">
                {group}
              </span>
            )}
            {items.map((item) => (
              <WithTooltip key={item.segment} label={item.label} show={rail}>
                <NavLink
                  to={`/campaigns/${encodeURIComponent(campaignId)}/${item.segment}`}
                  aria-current={active?.segment === item.segment ? "page" : undefined}
                  aria-label={rail ? item.label : undefined}
                  className={cx(
                    "relative flex h-8 items-center gap-2 rounded-md text-sm hover:bg-sidebar-accent",
                    rail ? "justify-center px-0" : "px-2",
                    active?.segment === item.segment &&
                      "bg-sidebar-accent font-medium text-sidebar-accent-foreground",
                  )}
                >
                  <SectionIcon segment={item.segment} />
                  {!rail && <span className="truncate">{item.label}</span>}
                  {rail ? (
                    item.badge && item.badge > 0 ? (
                      <span
                        className={cx(
                          "absolute top-1 right-1 size-2 rounded-full",
                          item.badgeTone === "critical" ? "bg-destructive" : "bg-warning",
                        )}
                        aria-hidden
                      />
                    ) : null
                  ) : (
                    <SectionBadge item={item} cap={99} />
                  )}
                </NavLink>
              </WithTooltip>
            ))}
          </div>
        ))}
      </nav>
      <div
        className={cx(
          "flex flex-col gap-2 border-t border-sidebar-border",
          rail ? "items-center p-2" : "p-3",
        )}
      >
        <div className="flex items-center gap-2">
          <span className="flex size-8 shrink-0 items-center justify-center rounded-full bg-primary text-xs font-semibold text-primary-foreground">
            {initials(person, "OP")}
          </span>
          {!rail && (
            <span className="flex min-w-0 flex-col">
              <span className="truncate text-sm font-medium">{fullName}</span>
              {person.email && person.email !== fullName && (
                <span className="truncate text-xs text-muted-foreground">{person.email}</span>
              )}
            </span>
          )}
        </div>
        <div className={cx("flex gap-1", rail ? "flex-col" : "flex-row")}>
          <WithTooltip label="All campaigns" show={rail}>
            <Link
              to="/workspace"
              aria-label={rail ? "All campaigns" : undefined}
              className="flex h-8 items-center gap-1.5 rounded-md px-2 text-xs text-muted-foreground hover:bg-sidebar-accent hover:text-foreground"
            >
              <LayoutGrid className="size-3.5" aria-hidden />
              {!rail && "All campaigns"}
            </Link>
          </WithTooltip>
          <WithTooltip label="Sign out" show={rail}>
            <button
              type="button"
              onClick={() => void runSignOut()}
              disabled={signingOut}
              aria-label={rail ? "Sign out" : undefined}
              className="flex h-8 cursor-pointer items-center gap-1.5 rounded-md px-2 text-xs text-muted-foreground hover:bg-sidebar-accent hover:text-foreground disabled:opacity-60"
            >
              <LogOut className="size-3.5" aria-hidden />
              {!rail && (signingOut ? "Signing out" : "Sign out")}
            </button>
          </WithTooltip>
        </div>
      </div>
    </>
  );
});

function BottomBar({
  campaignId,
  shown,
  active,
}: {
  campaignId: string;
  shown: NavItem[];
  active: NavItem | null;
}) {
  return (
    <nav
      data-testid="varirad-nav-mobile"
      aria-label="Sections"
      className="fixed inset-x-0 bottom-0 z-30 flex h-14 border-t border-border bg-background"
    >
      {bottomBarSections(shown).map((item) => (
        <Link
          key={item.segment}
          to={`/campaigns/${encodeURIComponent(campaignId)}/${item.segment}`}
          aria-current={active?.segment === item.segment ? "page" : undefined}
          className={cx(
            "relative flex flex-1 flex-col items-center justify-center text-xs",
            active?.segment === item.segment
              ? "font-bold text-foreground"
              : "text-muted-foreground",
          )}
        >
          {item.shortLabel ?? item.label}
          {item.badge && item.badge > 0 ? (
            <span
              data-testid={`mobile-badge-${item.segment}`}
              className={cx(
                "absolute top-1.5 right-1/4 rounded-full px-1 font-mono text-[9px]",
                badgeColours(item),
              )}
            >
              {badgeText(item.badge, 9)}
            </span>
          ) : null}
        </Link>
      ))}
    </nav>
  );
}
