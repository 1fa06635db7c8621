import { describe, expect, it } from "vitest";
import { emptyFormFigures, type FormFigures, type OcrResult } from "../ocr";
import { changeSummary } from "./changes";
import {
  digitsValue,
  formsDiffer,
  initialForm,
  photoAddress,
  registeredForValidation,
} from "./editableForm";

const read: FormFigures = {
  station_name: "Hill School",
  station_code: "047/001",
  county: "Nairobi",
  candidate_votes: [
    { candidate_name: "Amani", votes: 1200 },
    { candidate_name: "Baraka", votes: 90 },
    { candidate_name: "Chege", votes: 10 },
  ],
  registered_voters: 2000,
  total_votes_cast: 1300,
  valid_votes: 1300,
  rejected_ballots: 0,
  disputed_ballots: 0,
  spoilt_ballots: 3,
};

describe("change summary", () => {
  it("is empty for the same figures, whatever the spacing, spoilt and objections", () => {
    const same = {
      ...read,
      station_name: " Hill School ",
      spoilt_ballots: 9,
      rejection_objected_to: 2,
    };
    expect(changeSummary(read, same)).toEqual([]);
  });

  it("lists texts, numbers, then candidates matched by name, in order", () => {
    const edited: FormFigures = {
      ...read,
      county: "",
      ward: "Hill Ward",
      valid_votes: 1301,
      candidate_votes: [
        { candidate_name: " amani ", votes: 1201 }, // same candidate, new count
        { candidate_name: "Baraka", votes: 90 },
        { candidate_name: "Dalia", votes: 0 }, // added
      ],
    };
    expect(changeSummary(read, edited)).toEqual([
      { field: "county", label: "County", before: "Nairobi", after: "-" },
      { field: "ward", label: "Ward", before: "-", after: "Hill Ward" },
      { field: "valid_votes", label: "Valid votes", before: "1,300", after: "1,301" },
      { field: "candidate_votes.amani", label: "Votes - amani", before: "1,200", after: "1,201" },
      { field: "candidate_votes.dalia", label: "Votes - Dalia", before: "-", after: "0" },
      { field: "candidate_votes.chege", label: "Votes - Chege", before: "10", after: "-" },
    ]);
  });
});

function record(patch: Partial<OcrResult>): OcrResult {
  return {
    id: "r1",
    campaign_id: "c1",
    station_id: 7,
    photo_url: "",
    status: "manual_review",
    confidence: 0.5,
    created_at: "",
    updated_at: "",
    ...patch,
  };
}

describe("editable form", () => {
  it.each([
    ["manual_review", " Amani ", [{ candidate_name: "Amani", votes: 0 }]],
    ["failed", "Amani", [{ candidate_name: "Amani", votes: 0 }]],
    ["completed", "Amani", []],
    ["manual_review", "  ", []],
  ])("status %s with campaign candidate %j opens with rows %j", (status, seed, rows) => {
    expect(initialForm(record({ status }), seed).candidate_votes).toEqual(rows);
  });

  it("seeds only an empty form, and the seeded row is a change from the figures read", () => {
    const seeded = initialForm(record({}), "Amani");
    expect(formsDiffer(seeded, initialForm(record({}), "Amani"))).toBe(false);
    expect(changeSummary(emptyFormFigures(), seeded)).toEqual([
      { field: "candidate_votes.amani", label: "Votes - Amani", before: "-", after: "0" },
    ]);
    expect(initialForm(record({ extracted_data: read }), "Zed").candidate_votes).toHaveLength(3);
  });

  it.each([
    ["12a3", 123],
    ["", 0],
    ["-5", 5],
    ["1,200", 1200],
  ])("digits of %j are %d", (text, value) => {
    expect(digitsValue(text)).toBe(value);
  });

  it.each([
    [{ photo_download_url: "https://x/p.jpg", photo_url: "http://y" }, "https://x/p.jpg"],
    [{ photo_url: "HTTP://y/p.jpg" }, "HTTP://y/p.jpg"],
    [{ photo_url: "data:image/png;base64,AA" }, "data:image/png;base64,AA"],
    [{ photo_url: "photos/p.jpg" }, null],
    [{ photo_url: "javascript:alert(1)" }, null],
  ])("photo of %o is %s", (patch, address) => {
    expect(photoAddress(record(patch))).toBe(address);
  });

  it.each([
    [700, 500, 900, 700], // the station list first
    [undefined, 500, 900, 500], // then the figures read
    [0, 0, 900, 900], // then the edited form
  ])("station %s, read %d, edited %d → %d", (station, readVoters, edited, expected) => {
    const r = record({ extracted_data: { ...read, registered_voters: readVoters } });
    expect(registeredForValidation(r, station, { ...read, registered_voters: edited })).toBe(
      expected,
    );
  });
});
