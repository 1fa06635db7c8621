import { formatCount, formatPercent } from "../../../shared";
import type { CoverageArea } from "../sectionApi";

const kindTag = (kind: string) => (kind === "diaspora" ? "diaspora" : "prisons");

/** Coverage by area, the least reported first. */
export function CoverageTable({
  areas,
  onSelect,
}: {
  areas: readonly CoverageArea[];
  /** Present when areas can be selected. */
  onSelect?: (area: CoverageArea) => void;
}) {
  if (areas.length === 0)
    return <p className="py-4 text-center text-sm text-muted-foreground">No areas in scope.</p>;
  const rows = [...areas].sort((a, b) => a.reporting_pct - b.reporting_pct);
  return (
    <div className="max-h-96 overflow-auto rounded-lg border border-border">
      <table className="w-full text-sm">
        <thead className="sticky top-0 bg-muted">
          <tr className="text-xs text-muted-foreground">
            <th scope="col" className="px-3 py-2 text-left font-medium">
              Area
            </th>
            <th scope="col" className="px-3 py-2 text-right font-medium">
              Reported
            </th>
            <th scope="col" className="px-3 py-2 text-right font-medium">
              Voters counted
            </th>
            <th scope="col" className="px-3 py-2 text-right font-medium">
              %
            </th>
          </tr>
        </thead>
        <tbody>
          {rows.map((area) => (
            <tr key={`${area.area_kind}-${area.code}`} className="border-t border-border">
              <td className="px-3 py-1.5">
                {onSelect ? (
                  <button
                    type="button"
                    onClick={() => onSelect(area)}
                    className="cursor-pointer text-left font-medium text-primary hover:underline"
                  >
                    {area.name}
                  </button>
                ) : (
                  <span className="font-medium">{area.name}</span>
                )}
                {area.area_kind !== "territorial" && (
                  <span className="ml-2 rounded bg-muted px-1.5 py-0.5 font-mono text-[10px] text-muted-foreground uppercase">
                    {kindTag(area.area_kind)}
                  </span>
                )}
              </td>
              <td className="px-3 py-1.5 text-right font-mono tabular-nums">
                {formatCount(area.stations_reported)} / {formatCount(area.stations_total)}
              </td>
              <td className="px-3 py-1.5 text-right font-mono tabular-nums">
                {formatCount(area.voters_reported)} / {formatCount(area.registered_voters)}
              </td>
              <td className="px-3 py-1.5 text-right font-mono tabular-nums">
                {formatPercent(area.reporting_pct).replace("%", "")}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
