// The steps a campaign takes before election day, in the order the setup
// card lists them. The keys are the server's names for the steps.

export type ChecklistGroupKey = "team" | "race" | "vote_protection" | "mobilization";

export interface ChecklistStep {
  key: string;
  group: ChecklistGroupKey;
  title: string;
  body: string;
  /** Where the step is done, under the campaign; none when nobody on the campaign can do it. */
  link?: { path: (campaignId: string) => string; label: string };
  capability: string;
  /** Listed for everyone, as "Owner action required" for those who lack the capability. */
  ownerOnly: boolean;
  /** Listed only with the mobilization module. */
  mobilization: boolean;
}

export const CHECKLIST_GROUPS: readonly { key: ChecklistGroupKey; title: string }[] = [
  { key: "team", title: "Your team" },
  { key: "race", title: "Your race" },
  { key: "vote_protection", title: "Vote protection" },
  { key: "mobilization", title: "Mobilization" },
];

const under =
  (rest: string) =>
  (campaignId: string): string =>
    `/campaigns/${encodeURIComponent(campaignId)}/${rest}`;

export const CHECKLIST_STEPS: readonly ChecklistStep[] = [
  {
    key: "office_staff",
    group: "team",
    title: "Invite your office staff",
    body: "Managers, results supervisors, and anyone who needs to watch the dashboard.",
    link: { path: under("people/access"), label: "Invite staff" },
    capability: "members.manage",
    ownerOnly: true,
    mobilization: false,
  },
  {
    key: "polling_agents",
    group: "team",
    title: "Add your polling agents",
    body: "They capture the results form at their station, from the mobile app.",
    link: { path: under("people?duty=agents"), label: "Add agents" },
    capability: "agents.manage",
    ownerOnly: false,
    mobilization: false,
  },
  {
    key: "mobilizers",
    group: "team",
    title: "Add your mobilizers",
    body: "They run ground engagement and log the people they reach.",
    link: { path: under("people?duty=mobilizers"), label: "Add mobilizers" },
    capability: "agents.manage",
    ownerOnly: false,
    mobilization: true,
  },
  {
    key: "ballot_candidates",
    group: "race",
    title: "Add at least one other candidate",
    body: "Agents tally against this list, so a name missing from it has nowhere to be recorded.",
    link: { path: under("races"), label: "Open races" },
    capability: "agents.manage",
    ownerOnly: false,
    mobilization: false,
  },
  {
    key: "election_date",
    group: "race",
    title: "Set your election date",
    body: "",
    link: { path: under("settings"), label: "Open settings" },
    capability: "campaign.settings",
    ownerOnly: true,
    mobilization: false,
  },
  {
    key: "forms_and_guides",
    group: "race",
    title: "Customise your forms or field guides",
    body: "Add your own fields to capture, or write the guide your team reads on the day.",
    link: { path: under("settings"), label: "Open settings" },
    capability: "campaign.settings",
    ownerOnly: true,
    mobilization: false,
  },
  {
    key: "stations_assigned",
    group: "vote_protection",
    title: "Assign stations to your agents",
    body: "Each agent covers a station or a centre, and sees only what they cover.",
    link: { path: under("stations"), label: "Assign stations" },
    capability: "agents.manage",
    ownerOnly: false,
    mobilization: false,
  },
  {
    key: "imported_contacts",
    group: "mobilization",
    title: "Import or capture contacts",
    body: "People your mobilizers have reached, imported or captured in the field.",
    link: { path: under("contacts"), label: "Open contacts" },
    capability: "field.read",
    ownerOnly: false,
    mobilization: true,
  },
  {
    key: "phones_clean",
    group: "mobilization",
    title: "Clean phone numbers",
    body: "Duplicate and invalid phones resolved in Zizaro Duvirazideze.",
    link: { path: under("quality"), label: "Review flags" },
    capability: "field.read",
    ownerOnly: false,
    mobilization: true,
  },
  {
    key: "centre_data_ready",
    group: "mobilization",
    title: "Verify centre data",
    body: "Unlocks centre-level structure and coverage. A platform admin runs the check.",
    capability: "field.read",
    ownerOnly: false,
    mobilization: true,
  },
  {
    key: "leaders_assigned",
    group: "mobilization",
    title: "Record your area leaders",
    body: "Name and phone only. This is who gets called when a centre goes quiet.",
    link: { path: under("mobilization/structure"), label: "Open area leaders" },
    capability: "field.read",
    ownerOnly: false,
    mobilization: true,
  },
];
