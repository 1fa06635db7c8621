// Local key-value storage and the sidebar cookie; a storage failure reads as
// absent and a write that fails is forgotten.

export function readItem(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeItem(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // not remembered on this device
  }
}

export const SIDEBAR_COOKIE = "sidebar_state";
const SIDEBAR_MAX_AGE_S = 604_800;

export function readSidebarExpanded(): boolean {
  try {
    const match = document.cookie
      .split("; ")
      .find((entry) => entry.startsWith(`${SIDEBAR_COOKIE}=`));
    return match ? match.slice(SIDEBAR_COOKIE.length + 1) !== "false" : true;
  } catch {
    return true;
  }
}

export function storeSidebarExpanded(expanded: boolean): void {
  try {
    document.cookie = `${SIDEBAR_COOKIE}=${expanded}; path=/; max-age=${SIDEBAR_MAX_AGE_S}`;
  } catch {
    // not remembered on this device
  }
}
