import { describe, expect, it } from "vitest";
import { criticalBanner, reviewBadge, type ShellAlert, type ShellSnapshot } from "./shellFeed";

function snapshot(fields: {
  conflicts?: number;
  unresolved?: number;
  critical?: number;
  alerts?: Partial<ShellAlert>[];
}): ShellSnapshot {
  return {
    pending_conflicts: fields.conflicts ?? 0,
    alert_summary: { unresolved: fields.unresolved ?? 0, critical: fields.critical ?? 0 },
    recent_alerts: (fields.alerts ?? []).map((alert, index) => ({
      id: `alert-${index}`,
      title: `Alert ${index}`,
      severity: "critical",
      resolved: false,
      ...alert,
    })),
  };
}

describe("review badge", () => {
  it.each([
    { name: "no snapshot yet", snap: null, badge: null },
    { name: "nothing pending", snap: snapshot({}), badge: null },
    {
      name: "conflicts and unresolved alerts, none critical",
      snap: snapshot({ conflicts: 7, unresolved: 6 }),
      badge: { count: 13, tone: "warning" },
    },
    {
      name: "150 with critical alerts",
      snap: snapshot({ conflicts: 100, unresolved: 50, critical: 2 }),
      badge: { count: 150, tone: "critical" },
    },
  ])("$name", ({ snap, badge }) => {
    expect(reviewBadge(snap)).toEqual(badge);
  });
});

describe("critical-alert banner", () => {
  const never = () => false;
  const path = "/campaigns/c1/stations";

  it("shows the first unresolved critical or emergency alert with the extra count", () => {
    const banner = criticalBanner(
      snapshot({
        critical: 3,
        alerts: [
          { id: "w", severity: "warning" },
          { id: "done", severity: "critical", resolved: true },
          { id: "e", severity: "emergency", title: "Ballot box moved" },
          { id: "c", severity: "critical" },
        ],
      }),
      "c1",
      path,
      never,
    );
    expect(banner).toMatchObject({ alert: { id: "e", title: "Ballot box moved" }, extra: 2 });
  });

  it.each([
    {
      name: "no critical count",
      snap: snapshot({ critical: 0, alerts: [{}] }),
      path,
      dismissed: never,
    },
    {
      name: "no such alert in the recent list",
      snap: snapshot({ critical: 1, alerts: [{ severity: "warning" }] }),
      path,
      dismissed: never,
    },
    {
      name: "on the review screen",
      snap: snapshot({ critical: 1, alerts: [{}] }),
      path: "/campaigns/c1/review",
      dismissed: never,
    },
    {
      name: "on the anomalies path",
      snap: snapshot({ critical: 1, alerts: [{}] }),
      path: "/campaigns/c1/anomalies/4",
      dismissed: never,
    },
    {
      name: "dismissed on this device",
      snap: snapshot({ critical: 1, alerts: [{}] }),
      path,
      dismissed: (id: string) => id === "alert-0",
    },
  ])("hidden: $name", ({ snap, path: where, dismissed }) => {
    expect(criticalBanner(snap, "c1", where, dismissed)).toBeNull();
  });

  it("a newer critical alert shows again after the earlier one was dismissed", () => {
    const dismissed = (id: string) => id === "old";
    const snap = snapshot({ critical: 2, alerts: [{ id: "new" }, { id: "old" }] });
    expect(criticalBanner(snap, "c1", path, dismissed)).toMatchObject({
      alert: { id: "new" },
      extra: 1,
    });
  });

  it("shows again on another campaign's review path", () => {
    const snap = snapshot({ critical: 1, alerts: [{}] });
    expect(criticalBanner(snap, "c1", "/campaigns/c2/review", never)).not.toBeNull();
  });
});
