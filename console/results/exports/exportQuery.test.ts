import { describe, expect, it } from "vitest";
import { withQuery } from "../../api";
import { DEFAULT_EXPORT_FILTER, exportQueryParams } from "./exportQuery";

describe("export query", () => {
  it("orders and form-encodes the parameters", () => {
    const path = withQuery(
      "/api/tallyvane/campaigns/c1/export/csv",
      exportQueryParams({
        level: "ward",
        areaIds: [47, 1],
        candidates: ["KIP", "NIA"],
        raceId: "race 1",
      }),
    );
    expect(path).toBe(
      "/api/tallyvane/campaigns/c1/export/csv?level=ward&area_id=47%2C1&candidates=KIP%2CNIA&race=race+1",
    );
  });

  it("keeps since and until between the areas and the candidates", () => {
    const path = withQuery(
      "/x",
      exportQueryParams({
        ...DEFAULT_EXPORT_FILTER,
        since: "2027-08-10T05:00:00.000Z",
        until: "2027-08-10T18:30:00.000Z",
        candidates: ["A"],
      }),
    );
    expect(path).toBe(
      "/x?level=county&since=2027-08-10T05%3A00%3A00.000Z&until=2027-08-10T18%3A30%3A00.000Z&candidates=A",
    );
  });

  it("sends only the level for the default filter", () => {
    expect(withQuery("/x", exportQueryParams(DEFAULT_EXPORT_FILTER))).toBe("/x?level=county");
  });
});
