import { Suspense, useState } from "react";
import type { ReactNode } from "react";
import { Navigate, RouterProvider, createHashRouter } from "react-router";
import type { RouteObject } from "react-router";
import { CampaignListScreen, CampaignShell, RacesScreen } from "../campaigns";
import { DebriefScreen, SubmitScreen } from "../field";
import {
  CampaignFeedProvider,
  DashboardScreen,
  ResultsSectionScreen,
  useShellSnapshot,
} from "../results";
import { IncidentsScreen, ReviewScreen, SubmissionsScreen } from "../review";
import { ScreenBoundary } from "../shared";
import { StationsScreen } from "../stations";
import { NotOnDesktop } from "./NotOnDesktop";
import { PageContainer } from "./PageContainer";

/** Shown while a screen's chunk loads (the first visit only). */
function ScreenLoading() {
  return (
    <div role="status" className="p-8 text-sm text-muted-foreground">
      Loading…
    </div>
  );
}

function page(screen: ReactNode): ReactNode {
  return (
    <PageContainer>
      <ScreenBoundary>
        <Suspense fallback={<ScreenLoading />}>{screen}</Suspense>
      </ScreenBoundary>
    </PageContainer>
  );
}

/** A campaign section: its own chunk, drawn inside the shell's boundary. */
function section(screen: ReactNode): ReactNode {
  return <Suspense fallback={<ScreenLoading />}>{screen}</Suspense>;
}

// Each section's screen is a lazy export of its subsystem's index.ts.
const campaignSections: RouteObject[] = [
  { index: true, element: <DashboardScreen /> },
  { path: "dashboard", element: <DashboardScreen /> },
  { path: "stations", element: <StationsScreen /> },
  { path: "submissions", element: <SubmissionsScreen /> },
  { path: "review", element: <ReviewScreen /> },
  { path: "incidents", element: <IncidentsScreen /> },
  { path: "drilldown/*", element: <ResultsSectionScreen /> },
  { path: "submit", element: <SubmitScreen /> },
  { path: "debrief", element: <DebriefScreen /> },
  { path: "races", element: <RacesScreen /> },
  { path: "*", element: <NotOnDesktop /> },
].map((route) => ({ ...route, element: section(route.element) }) as RouteObject);

/** The console's in-page addresses (kept in the URL fragment). */
export const consoleRoutes: RouteObject[] = [
  { path: "/", element: <Navigate to="/campaigns" replace /> },
  { path: "/campaigns", element: page(<CampaignListScreen />) },
  {
    path: "/campaigns/:campaignId",
    // The review badge and critical banner read the campaign's live feed,
    // the same one the dashboard shows when it needs no race filter.
    element: page(
      <CampaignFeedProvider>
        <CampaignShell useFeed={useShellSnapshot} />
      </CampaignFeedProvider>,
    ),
    children: campaignSections,
  },
  { path: "/workspace", element: <Navigate to="/campaigns" replace /> },
  { path: "*", element: page(<NotOnDesktop />) },
];

/** One hash router per signed-in period; it starts at the address in the fragment. */
export function ConsoleRouter() {
  const [router] = useState(() => createHashRouter(consoleRoutes));
  return <RouterProvider router={router} />;
}
