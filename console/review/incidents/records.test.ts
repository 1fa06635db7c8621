import { describe, expect, it } from "vitest";
import { answerLabel, extraAnswers, reportedAge, showablePhoto, typeLabel } from "./records";

describe("labels", () => {
  it.each([
    ["equipment_failure", "Equipment Failure"],
    ["intimidation", "Voter Intimidation"],
    ["observer_access", "Observer Access"],
    ["polling_station_relocated", "Polling Station Relocated"],
    ["constructor", "Constructor"],
    ["__proto__", "Proto"],
  ])("type %s reads %s", (type, label) => {
    expect(typeLabel(type)).toBe(label);
  });

  it.each([
    ["queue_length", "Queue Length"],
    ["follow-up_notes", "Follow Up Notes"],
    ["police", "Police"],
  ])("answer key %s reads %s", (key, label) => {
    expect(answerLabel(key)).toBe(label);
  });
});

describe("additional details", () => {
  it("shows answers with a value, in order, as plain text", () => {
    expect(
      extraAnswers({
        queue_length: 40,
        blank: "   ",
        missing: null,
        police_present: false,
        witnesses: ["Party agent", "Observer"],
        none: [],
        empty: {},
        reported_to: "<b>Presiding officer</b>",
        zero: 0,
      }),
    ).toEqual([
      { key: "queue_length", label: "Queue Length", text: "40" },
      { key: "police_present", label: "Police Present", text: "false" },
      { key: "witnesses", label: "Witnesses", text: "Party agent, Observer" },
      { key: "reported_to", label: "Reported To", text: "<b>Presiding officer</b>" },
      { key: "zero", label: "Zero", text: "0" },
    ]);
    expect(extraAnswers(undefined)).toEqual([]);
    expect(extraAnswers({ notes: "" })).toEqual([]);
  });
});

describe("photos and ages", () => {
  it.each([
    ["https://photos.example/a.jpg", true],
    ["HTTP://photos.example/a.jpg", true],
    ["data:image/png;base64,AAAA", true],
    ["blob:http://127.0.0.1/1", true],
    ["javascript:alert(1)", false],
    ["/relative/photo.jpg", false],
    ["", false],
  ])("photo %s is shown: %s", (url, shown) => {
    expect(showablePhoto(url)).toBe(shown);
  });

  it("rounds down to minutes, hours and days, then gives the date", () => {
    const now = Date.parse("2027-08-10T12:00:00.000Z");
    expect(reportedAge("2027-08-10T11:59:30.000Z", now)).toBe("Just now");
    expect(reportedAge("2027-08-10T11:01:00.000Z", now)).toBe("59m ago");
    expect(reportedAge("2027-08-09T12:00:01.000Z", now)).toBe("23h ago");
    expect(reportedAge("2027-08-03T12:00:01.000Z", now)).toBe("6d ago");
    expect(reportedAge("2027-08-01T12:00:00.000Z", now)).toBe(
      new Date("2027-08-01T12:00:00.000Z").toLocaleDateString("en-KE"),
    );
    expect(reportedAge("sometime", now)).toBe("sometime");
  });
});
