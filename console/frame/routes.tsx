import { useState } from "react";
import type { ReactNode } from "react";
import { Navigate, RouterProvider, createHashRouter } from "react-router";
import type { RouteObject } from "react-router";
import { CampaignShell } from "./CampaignShell";
import { NotOnDesktop } from "./NotOnDesktop";
import { PageContainer } from "./PageContainer";
import { CampaignListPlaceholder, ScreenPlaceholder } from "./placeholders";
import { ScreenBoundary } from "./ScreenBoundary";

function page(screen: ReactNode): ReactNode {
  return (
    <PageContainer>
      <ScreenBoundary>{screen}</ScreenBoundary>
    </PageContainer>
  );
}

const campaignSections: RouteObject[] = [
  { index: true, element: <ScreenPlaceholder name="Dashboard" /> },
  { path: "dashboard", element: <ScreenPlaceholder name="Dashboard" /> },
  { path: "stations", element: <ScreenPlaceholder name="Stations" /> },
  { path: "submissions", element: <ScreenPlaceholder name="Submissions" /> },
  { path: "review", element: <ScreenPlaceholder name="Results Review" /> },
  { path: "incidents", element: <ScreenPlaceholder name="Incidents" /> },
  { path: "drilldown/*", element: <ScreenPlaceholder name="Results drilldown" /> },
  { path: "submit", element: <ScreenPlaceholder name="Submit Results" /> },
  { path: "debrief", element: <ScreenPlaceholder name="Debrief" /> },
  { path: "races", element: <ScreenPlaceholder name="Races" /> },
  { path: "*", element: <NotOnDesktop /> },
];

/** The console's in-page addresses (kept in the URL fragment). */
export const consoleRoutes: RouteObject[] = [
  { path: "/", element: <Navigate to="/campaigns" replace /> },
  { path: "/campaigns", element: page(<CampaignListPlaceholder />) },
  { path: "/campaigns/:campaignId", element: page(<CampaignShell />), children: campaignSections },
  { path: "/workspace", element: <Navigate to="/campaigns" replace /> },
  { path: "*", element: page(<NotOnDesktop />) },
];

/** One hash router per signed-in period; it starts at the address in the fragment. */
export function ConsoleRouter() {
  const [router] = useState(() => createHashRouter(consoleRoutes));
  return <RouterProvider router={router} />;
}
