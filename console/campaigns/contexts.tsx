// The two contexts the campaign shell offers every screen inside it: the
// campaign being worked on, and the caller's role and capabilities in it.
import { createContext, useContext } from "react";
import type { Campaign } from "./campaign";

export interface CampaignContextValue {
  /** None while loading and after a failed load. */
  campaign: Campaign | null;
  /** True once the load has finished, successfully or not. */
  loaded: boolean;
  campaignId: string;
}

export interface CapabilityContextValue {
  /** Empty when unknown. */
  role: string;
  capabilities: ReadonlySet<string>;
  has: (capability: string) => boolean;
  /** True once the membership answer is final. */
  loaded: boolean;
}

export const CampaignContext = createContext<CampaignContextValue | null>(null);
export const CapabilityContext = createContext<CapabilityContextValue | null>(null);

export function capabilityValue(
  role: string,
  capabilities: Iterable<string>,
  loaded: boolean,
): CapabilityContextValue {
  const set = new Set(capabilities);
  return { role, capabilities: set, has: (capability) => set.has(capability), loaded };
}

export const NO_CAPABILITIES = capabilityValue("", [], false);

export function useCampaign(): CampaignContextValue {
  const value = useContext(CampaignContext);
  if (!value) throw new Error("useCampaign must be used inside the campaign shell");
  return value;
}

export function useCapabilities(): CapabilityContextValue {
  const value = useContext(CapabilityContext);
  if (!value) throw new Error("useCapabilities must be used inside the campaign shell");
  return value;
}
