// From the server's answer to what the setup card shows: which steps are
// listed for this user, their state, the next step, and the groups.
import {
  CHECKLIST_GROUPS,
  CHECKLIST_STEPS,
  type ChecklistGroupKey,
  type ChecklistStep,
} from "./checklistSteps";

export interface SetupChecklist {
  setup: Record<string, boolean>;
  counts?: Record<string, unknown>;
  skipped: string[];
  hidden: boolean;
}

export type RowState = "done" | "skipped" | "pending" | "next";

export interface ChecklistRow {
  step: ChecklistStep;
  state: RowState;
  /** The user holds the step's capability. */
  actionable: boolean;
}

export interface ChecklistGroup {
  key: ChecklistGroupKey;
  title: string;
  rows: ChecklistRow[];
  done: number;
  skipped: number;
  complete: boolean;
}

type Has = (capability: string) => boolean;

/** Only people who run the campaign's setup see the checklist. */
export function canSeeChecklist(has: Has): boolean {
  return has("agents.manage") || has("members.manage") || has("campaign.settings");
}

/** The mobilization module is on unless the campaign switches it off, and only for users who read field data. */
export function mobilizationOn(fieldModule: boolean | null | undefined, has: Has): boolean {
  return fieldModule !== false && has("field.read");
}

export function buildRows(
  checklist: SetupChecklist,
  has: Has,
  fieldModule: boolean | null | undefined,
): ChecklistRow[] {
  if (!canSeeChecklist(has)) return [];
  const withMobilization = mobilizationOn(fieldModule, has);
  const skipped = new Set(checklist.skipped);
  const rows: ChecklistRow[] = [];
  for (const step of CHECKLIST_STEPS) {
    if (step.mobilization && !withMobilization) continue;
    const actionable = has(step.capability);
    if (!actionable && !step.ownerOnly) continue;
    const state: RowState =
      checklist.setup[step.key] === true ? "done" : skipped.has(step.key) ? "skipped" : "pending";
    rows.push({ step, state, actionable });
  }
  const next = rows.find((row) => row.state === "pending" && row.actionable);
  if (next) next.state = "next";
  return rows;
}

export function buildGroups(rows: readonly ChecklistRow[]): ChecklistGroup[] {
  return CHECKLIST_GROUPS.map(({ key, title }) => {
    const groupRows = rows.filter((row) => row.step.group === key);
    const done = groupRows.filter((row) => row.state === "done").length;
    const skipped = groupRows.filter((row) => row.state === "skipped").length;
    return {
      key,
      title,
      rows: groupRows,
      done,
      skipped,
      complete: groupRows.length > 0 && done + skipped === groupRows.length,
    };
  }).filter((group) => group.rows.length > 0);
}

/** Every listed step is done or skipped (and there is at least one). */
export function allSettled(rows: readonly ChecklistRow[]): boolean {
  return rows.length > 0 && rows.every((row) => row.state === "done" || row.state === "skipped");
}

/** The group shown open: the user's last choice (null: they closed it), else the first incomplete one. */
export function openGroupKey(
  groups: readonly ChecklistGroup[],
  chosen: ChecklistGroupKey | null | undefined,
): ChecklistGroupKey | null {
  if (chosen !== undefined) return chosen;
  return groups.find((group) => !group.complete)?.key ?? null;
}

/** The skipped list with `key` added (once) or removed. */
export function toggledSkips(skipped: readonly string[], key: string, skip: boolean): string[] {
  if (skip) return skipped.includes(key) ? [...skipped] : [...skipped, key];
  return skipped.filter((entry) => entry !== key);
}

/** "Next: <title in lower case>." or the general prompt, then the promise that the card goes away. */
export function checklistDescription(rows: readonly ChecklistRow[]): string {
  const next = rows.find((row) => row.state === "next");
  const lead = next
    ? `Next: ${next.step.title.toLowerCase()}.`
    : "Finish the steps below to complete setup.";
  return `${lead} This guide disappears once everything is done.`;
}

/** "<done> done · <skipped> not needed · <total> steps" (the middle part only when any are skipped). */
export function checklistCountLine(rows: readonly ChecklistRow[]): string {
  const done = rows.filter((row) => row.state === "done").length;
  const skipped = rows.filter((row) => row.state === "skipped").length;
  return `${done} done${skipped > 0 ? ` · ${skipped} not needed` : ""} · ${rows.length} steps`;
}
