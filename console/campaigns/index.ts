// What the rest of the console may use from the campaigns subsystem.
import { lazyScreen } from "../shared";

export const CampaignListScreen = lazyScreen(
  async () => (await import("./CampaignListScreen")).CampaignListScreen,
);
export const CampaignShell = lazyScreen(
  async () => (await import("./CampaignShell")).CampaignShell,
);
