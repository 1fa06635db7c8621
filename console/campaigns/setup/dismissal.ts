// The setup card's per-device dismissal. A storage failure means the
// dismissal is not remembered.

// Stored on users' devices: renaming the key brings dismissed cards back.
const dismissalKey = (campaignId: string) => `tallyvane:onboarding-dismissed:v2:${campaignId}`;

export function isChecklistDismissed(campaignId: string): boolean {
  try {
    return window.localStorage.getItem(dismissalKey(campaignId)) === "1";
  } catch {
    return false;
  }
}

export function rememberChecklistDismissed(campaignId: string): void {
  try {
    window.localStorage.setItem(dismissalKey(campaignId), "1");
  } catch {
    // Not remembered on this device; the card is still closed for this visit.
  }
}
