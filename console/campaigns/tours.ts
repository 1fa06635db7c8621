// Guided tours: their texts, the per-campaign "done" records, and the runner
// (driver.js, loaded the first time a tour starts).
import { useEffect, useRef } from "react";
import { writeItem } from "./deviceStorage";

export interface TourStep {
  /** The element carrying this data-tour value is highlighted; none gives a centred message. */
  target?: string;
  title: string;
  body: string;
}

export interface Tour {
  id: string;
  segment: string;
  steps: readonly TourStep[];
}

export const TOURS: readonly Tour[] = [
  {
    id: "dashboard-vp",
    segment: "dashboard",
    steps: [
      {
        title: "Your command centre",
        body: "This dashboard shows station coverage and results live as your agents report on election day.",
      },
      {
        target: "dashboard-kpis",
        title: "Coverage first",
        body: "These tiles track how much of your station scope has reporting agents. Coverage before results.",
      },
      {
        target: "dashboard-export",
        title: "Take the data with you",
        body: "Export the live tally as CSV or a briefing PDF at any point.",
      },
    ],
  },
  {
    id: "agents",
    segment: "agents",
    steps: [
      {
        title: "Your field agents",
        body: "Each agent captures the Form 34A result from the station they are assigned to.",
      },
      {
        target: "roster-invite",
        title: "Invite agents",
        body: "Invite by email. The agent installs the mobile app and signs in with that email and a 6-digit emailed code - no password, no invite code.",
      },
      {
        target: "roster-export",
        title: "Roster on paper",
        body: "Export the roster as CSV for training sessions and call sheets.",
      },
    ],
  },
  {
    id: "stations",
    segment: "stations",
    steps: [
      {
        title: "Your electoral scope",
        body: "These are the polling stations in your race. Every one needs an agent before election day.",
      },
      {
        target: "stations-agents",
        title: "Pick an agent",
        body: "Select an agent, then tick the stations they will cover. Unassigned stations are your coverage gaps.",
      },
      {
        target: "stations-table",
        title: "The station register",
        body: "Search, check assignment state, and resolve stations that need supervisor attention.",
      },
    ],
  },
  {
    id: "review",
    segment: "review",
    steps: [
      {
        title: "The one inbox",
        body: "Every result-quality item lands here: submitted forms to confirm, anomalies to triage, conflicts to resolve.",
      },
      {
        target: "review-tabs",
        title: "Three kinds of work",
        body: "Results are submitted forms awaiting a verdict. Anomalies are statistical red flags. Conflicts are two submissions for one station.",
      },
      {
        title: "Verdicts feed the tally",
        body: "Only results confirmed here count toward the live totals - the tally is human-verified, always.",
      },
    ],
  },
  {
    id: "mobilization-overview",
    segment: "mobilization",
    steps: [
      {
        title: "A running operation",
        body: "Mobilization runs year-round, independent of election day: contacts, centre structures, and follow-up work.",
      },
      {
        target: "mob-stats",
        title: "Honest numbers",
        body: "Structure, engagement, and support coverage - each stat names exactly what it counts.",
      },
      {
        target: "mob-overdue",
        title: "What slipped",
        body: "Overdue follow-ups and commitments surface here. Click through to work the queue.",
      },
    ],
  },
  {
    id: "contacts",
    segment: "contacts",
    steps: [
      {
        title: "Your supporter base",
        body: "Every contact your field team records lands here, with consent status and support level.",
      },
      {
        target: "contacts-import",
        title: "Import your people",
        body: "Bring an existing supporter list in as CSV - the quality checks flag duplicates and bad phone numbers.",
      },
    ],
  },
  {
    id: "follow-ups",
    segment: "follow-ups",
    steps: [
      {
        title: "The work queue",
        body: "Contact follow-ups, standalone actions, and the promises register - everything with a due date, in one place.",
      },
      {
        target: "new-action",
        title: "Put the network to work",
        body: "Create actions - revisit a centre, recruit a mobilizer - and track them to completion.",
      },
    ],
  },
];

export const START_TOUR_EVENT = "tv:start-tour";
export const TOUR_DELAY_MS = 800;

export function tourForSection(section: string): Tour | null {
  return TOURS.find((tour) => tour.segment === section) ?? null;
}

export function tourDoneKey(tourId: string, campaignId: string): string {
  return `tallyvane:tour-done:${tourId}:${campaignId}`;
}

/** A storage that cannot be read counts the tour as done. */
export function tourDone(tourId: string, campaignId: string): boolean {
  try {
    return localStorage.getItem(tourDoneKey(tourId, campaignId)) !== null;
  } catch {
    return true;
  }
}

/** Shows one tour; resolves when it has ended, however it ended. */
export async function runTour(tour: Tour): Promise<void> {
  const [{ driver }] = await Promise.all([
    import("driver.js"),
    import("driver.js/dist/driver.css"),
  ]);
  await new Promise<void>((resolve) => {
    const instance = driver({
      steps: tour.steps.map((step) => ({
        element: step.target ? `[data-tour="${step.target}"]` : undefined,
        popover: { title: step.title, description: step.body },
      })),
      overlayOpacity: 0.55,
      stagePadding: 6,
      showProgress: tour.steps.length > 2,
      nextBtnText: "Next",
      prevBtnText: "Back",
      doneBtnText: "Done",
      popoverClass: "tv-tour",
      onDestroyed: () => resolve(),
    });
    instance.drive();
  });
}

/**
 * Starts the section's tour 800 ms after the section opens (once per campaign
 * on this device, when tours are enabled), and on "tv:start-tour".
 */
export function useSectionTour(
  campaignId: string,
  section: string,
  enabled: boolean,
  run: (tour: Tour) => Promise<void> = runTour,
): void {
  const running = useRef(false);
  const tour = tourForSection(section);

  useEffect(() => {
    if (!tour) return;
    let open = true;
    const start = () => {
      if (running.current || !open) return;
      running.current = true;
      void run(tour)
        .catch(() => undefined)
        .finally(() => {
          running.current = false;
          writeItem(tourDoneKey(tour.id, campaignId), new Date().toISOString());
        });
    };
    const timer =
      enabled && !tourDone(tour.id, campaignId) ? setTimeout(start, TOUR_DELAY_MS) : undefined;
    window.addEventListener(START_TOUR_EVENT, start);
    return () => {
      open = false;
      clearTimeout(timer);
      window.removeEventListener(START_TOUR_EVENT, start);
    };
  }, [tour, campaignId, enabled, run]);
}

/** "Show me around": asks the shell to start the section's tour. */
export function requestTour(): void {
  window.dispatchEvent(new Event(START_TOUR_EVENT));
}
