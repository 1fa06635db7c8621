import { NavLink, Outlet, useParams } from "react-router";
import { ScreenBoundary, ThemeMenu, Toaster, cx, useTheme } from "../shared";

// Minimal campaign frame: the campaigns subsystem's shell takes its place.
// It keeps the contract of the real one: the surface attributes, the section
// inside its own error boundary, and the campaign's toast area.

const sections = [
  ["dashboard", "Dashboard"],
  ["stations", "Stations"],
  ["submit", "Submit Results"],
  ["review", "Results Review"],
  ["incidents", "Incidents"],
  ["drilldown", "Results"],
  ["debrief", "Debrief"],
  ["races", "Races"],
] as const;

export function CampaignShell() {
  const { campaignId = "" } = useParams();
  const { resolved } = useTheme();
  return (
    <div
      data-testid="varirad-shell"
      data-surface="admin"
      data-product="tallyvane"
      className="flex min-h-screen bg-background text-foreground"
    >
      <nav
        aria-label="Tallyvane sections"
        className="flex w-56 flex-col gap-1 border-r border-border bg-sidebar p-3"
      >
        <NavLink to="/workspace" className="mb-2 px-2 text-sm font-semibold">
          Tallyvane
        </NavLink>
        <p className="mb-2 px-2 text-xs text-muted-foreground">Campaign {campaignId}</p>
        {sections.map(([segment, label]) => (
          <NavLink
            key={segment}
            to={`/campaigns/${encodeURIComponent(campaignId)}/${segment}`}
            className={({ isActive }) =>
              cx(
                "rounded-md px-2 py-1.5 text-sm hover:bg-sidebar-accent",
                isActive && "bg-sidebar-accent font-medium text-sidebar-accent-foreground",
              )
            }
          >
            {label}
          </NavLink>
        ))}
      </nav>
      <div className="flex min-w-0 flex-1 flex-col">
        <header className="flex h-14 items-center border-b border-border px-6">
          <span className="text-sm text-muted-foreground">Campaign {campaignId}</span>
          <span className="ml-auto" />
          <ThemeMenu />
        </header>
        <main className="flex-1">
          <ScreenBoundary>
            <Outlet />
          </ScreenBoundary>
        </main>
      </div>
      <Toaster theme={resolved} />
    </div>
  );
}
