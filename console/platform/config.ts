// Build-time configuration: one JSON file per profile under console/config/,
// baked into the bundle by Vite. There is no settings file and no run-time
// environment variable.
export interface ConsoleConfig {
  profile: string;
  /** Origin of the campaign-operations API, e.g. https://api.example */
  apiBaseUrl: string;
  /** Origin of the product web site (approval page, help centre). */
  webBaseUrl: string;
  /** Hosted realtime project URL; empty when realtime is disabled. */
  realtimeUrl: string;
  realtimeKey: string;
  mapStyleBaseUrl: string;
  geocoderUrl: string;
  /** External map search page; opened with `?query=<lat>,<lng>` for a reported point. */
  mapSearchUrl: string;
  feedbackUrl: string;
  platformAdminUrl: string;
  identityOrigins: string[];
  devServerPort: number;
}

declare const __TV_CONFIG__: ConsoleConfig;

export const config: ConsoleConfig = __TV_CONFIG__;
