// What the rest of the console may use from the campaigns subsystem: the list
// and shell screens (each its own chunk), the shell's contexts and hooks for
// every campaign screen, and the Campaign record with its catalogue.
import { lazyScreen } from "../shared";

export const CampaignListScreen = lazyScreen(
  async () => (await import("./CampaignListScreen")).CampaignListScreen,
);
export const CampaignShell = lazyScreen(
  async () => (await import("./CampaignShell")).CampaignShell,
);

export {
  CampaignContext,
  CapabilityContext,
  useCampaign,
  useCapabilities,
  type CampaignContextValue,
  type CapabilityContextValue,
} from "./contexts";
export {
  DEMO_CAMPAIGN,
  RACE_TYPES,
  campaignStatus,
  isClosed,
  isNationalRace,
  planTier,
  raceAccent,
  raceFormName,
  raceLabel,
  raceScope,
  raceTypeInfo,
  type Campaign,
  type GeographicLevel,
  type Party,
  type PlanTierInfo,
  type RaceScope,
  type RaceTypeInfo,
  type StatusChipInfo,
} from "./campaign";
export { getCampaign, listCampaigns } from "./campaignApi";
export { PlanBadge, RaceBadge, StatusChip } from "./badges";
export { type ShellAlert, type ShellSnapshot, type UseShellFeed } from "./shellFeed";
export { NAV_ITEMS, type NavItem } from "./navigation";

// Races and candidates: the races section, the race and ballot reads other
// screens use, and the chart colours a candidate can be given.
export const RacesScreen = lazyScreen(
  async () => (await import("./races/RacesScreen")).RacesScreen,
);
export {
  listRaces,
  listCandidates,
  DEMO_RACE_ID,
  type Race,
  type Candidate,
  type RaceList,
  type CandidateList,
} from "./races/racesApi";
export {
  CHART_PALETTE,
  AUTOMATIC_COLOUR,
  isPaletteKey,
  paletteColour,
  paletteCssColour,
  paletteHex,
  type PaletteKey,
  type PaletteColour,
} from "./races/palette";

// The dashboard's "Get your campaign ready" card, and what the dashboard's
// own action queue reads of the same checklist.
export { SetupChecklistCard } from "./setup/SetupChecklistCard";
export { loadSetupChecklist } from "./setup/checklistApi";
export type { SetupChecklist } from "./setup/checklist";
