import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ExportSheet, PRINTING_REPORT_CLASS, fromLocalInput, toLocalInput } from "./ExportSheet";
import type { ExportCounty } from "./ExportSheet";

const apiFetch = vi.hoisted(() => vi.fn<(path: string) => Promise<Response>>());
vi.mock("../../api", async (original) => ({
  ...(await original<typeof import("../../api")>()),
  apiFetch,
}));

const counties: ExportCounty[] = [
  {
    area_id: 47,
    area_name: "Nairobi",
    stations_reported: 327,
    stations_total: 510,
    total_votes: 1096450,
    candidate_votes: { KIP: 5, NIA: 4, spoilt_ballots: 1 },
  },
  {
    area_id: 1,
    area_name: "Mombasa",
    stations_reported: 146,
    stations_total: 221,
    total_votes: 380010,
    candidate_votes: { UMA: 3 },
  },
];

const report = (level: string) =>
  new Response(
    JSON.stringify({
      title: "R",
      campaign_id: "c1",
      generated_at: "2027-08-10T09:00:00.000Z",
      sections: [{ title: "Summary", body: `for ${level} aggregation.\nsecond line` }],
    }),
  );

const readBlob = (blob: Blob) =>
  new Promise<string>((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.readAsText(blob);
  });

let saved: { name: string; blob: Blob }[] = [];
beforeEach(() => {
  saved = [];
  let blob: Blob | null = null;
  URL.createObjectURL = vi.fn((value: Blob) => {
    blob = value;
    return "blob:x";
  }) as typeof URL.createObjectURL;
  URL.revokeObjectURL = vi.fn();
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
    this: HTMLAnchorElement,
  ) {
    saved.push({ name: this.download, blob: blob! });
  });
  apiFetch.mockImplementation(async (path) => {
    const level = new URLSearchParams(path.split("?")[1]).get("level") ?? "";
    if (path.includes("/export/report")) return report(level);
    if (path.includes("/export/pdf")) return new Response("boom", { status: 500 });
    return new Response("a,b\n", {
      headers: {
        "Content-Disposition": 'attachment; filename="tallyvane-c1-ward-20270810-0900.csv"',
      },
    });
  });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  apiFetch.mockReset();
});

const paths = () => apiFetch.mock.calls.map(([path]) => path);

describe("ExportSheet", () => {
  it("generates the report on opening and again when the level changes, with the race and chips in the query", async () => {
    const user = userEvent.setup();
    render(
      <ExportSheet
        open
        onOpenChange={() => {}}
        campaignId="c1"
        raceId="race-1"
        countyTallies={counties}
      />,
    );
    expect(await screen.findByText(/for county aggregation/)).toBeInTheDocument();
    expect(screen.getByText("Candidates (0 selected)")).toBeInTheDocument();
    expect(screen.getAllByRole("button", { pressed: false }).map((b) => b.textContent)).toEqual(
      expect.arrayContaining(["Nairobi", "Mombasa", "KIP", "NIA", "UMA"]),
    );
    expect(screen.queryByRole("button", { name: "spoilt_ballots" })).not.toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Nairobi" }));
    await user.click(screen.getByRole("button", { name: "KIP" }));
    await user.click(screen.getByRole("button", { name: "Ward" }));
    expect(await screen.findByText(/for ward aggregation/)).toBeInTheDocument();
    expect(paths().at(-1)).toBe(
      "/api/tallyvane/campaigns/c1/export/report?level=ward&area_id=47&candidates=KIP&race=race-1",
    );
    expect(screen.getByText("Counties (1 selected)")).toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Reset" }));
    await waitFor(() =>
      expect(paths().at(-1)).toBe(
        "/api/tallyvane/campaigns/c1/export/report?level=county&race=race-1",
      ),
    );
  });

  it("starts another campaign's export from the default filter", async () => {
    const user = userEvent.setup();
    const sheet = (campaignId: string) => (
      <ExportSheet
        open
        onOpenChange={() => {}}
        campaignId={campaignId}
        raceId={undefined}
        countyTallies={counties}
      />
    );
    const { rerender } = render(sheet("c1"));
    await screen.findByText(/for county aggregation/);
    await user.click(screen.getByRole("button", { name: "Nairobi" }));
    await user.click(screen.getByRole("button", { name: "Ward" }));
    await screen.findByText(/for ward aggregation/);

    rerender(sheet("c2"));
    await waitFor(() =>
      expect(paths().at(-1)).toBe("/api/tallyvane/campaigns/c2/export/report?level=county"),
    );
    expect(screen.getByText("Counties (0 selected)")).toBeInTheDocument();
  });

  it("prints the report alone and gives the page back after printing", async () => {
    const marked: boolean[] = [];
    const print = vi
      .spyOn(window, "print")
      .mockImplementation(() =>
        marked.push(document.documentElement.classList.contains(PRINTING_REPORT_CLASS)),
      );
    render(
      <ExportSheet
        open
        onOpenChange={() => {}}
        campaignId="c1"
        raceId={undefined}
        countyTallies={counties}
      />,
    );
    await screen.findByText(/for county aggregation/);
    await userEvent.setup().click(screen.getByRole("button", { name: "Print / PDF" }));
    expect(print).toHaveBeenCalledTimes(1);
    expect(marked).toEqual([true]);
    window.dispatchEvent(new Event("afterprint"));
    expect(document.documentElement.classList.contains(PRINTING_REPORT_CLASS)).toBe(false);
  });

  it("saves the CSV under the server's name and shows a failed PDF's status", async () => {
    const user = userEvent.setup();
    render(
      <ExportSheet
        open
        onOpenChange={() => {}}
        campaignId="c1"
        raceId={undefined}
        countyTallies={counties}
      />,
    );
    await screen.findByText(/for county aggregation/);
    await user.click(screen.getByTestId("export-csv-link"));
    await waitFor(() =>
      expect(saved.map((s) => s.name)).toEqual(["tallyvane-c1-ward-20270810-0900.csv"]),
    );
    await user.click(screen.getByTestId("export-pdf-link"));
    expect(await screen.findByText("Download failed (500)")).toBeInTheDocument();
    expect(saved).toHaveLength(1);
  });

  it("answers the demo campaign without requests", async () => {
    const user = userEvent.setup();
    render(
      <ExportSheet
        open
        onOpenChange={() => {}}
        campaignId="demo"
        raceId={undefined}
        countyTallies={counties}
      />,
    );
    expect(
      await screen.findByText("Demo reporting is at 731/1246 stations for county aggregation."),
    ).toBeInTheDocument();
    await user.click(screen.getByTestId("export-pdf-link"));
    await user.click(screen.getByTestId("export-csv-link"));
    expect(saved.map((s) => s.name)).toEqual(["tallyvane-demo.pdf", "tallyvane-demo.csv"]);
    expect(await readBlob(saved[0].blob)).toBe(
      "Tallyvane Demo Report\nAggregation: county\nThis demo report uses sample data.",
    );
    expect(await readBlob(saved[1].blob)).toBe(
      "area,stations_reported,stations_total,total_votes\nNairobi,327,510,1096450\nMombasa,146,221,380010",
    );
    expect(apiFetch).not.toHaveBeenCalled();
  });

  it("keeps since and until as UTC instants shown in local time", () => {
    const iso = fromLocalInput("2027-08-10T14:30")!;
    expect(new Date(iso).getHours()).toBe(14);
    expect(iso.endsWith("Z")).toBe(true);
    expect(toLocalInput(iso)).toBe("2027-08-10T14:30");
    expect(fromLocalInput("")).toBeUndefined();
  });
});
