import { describe, expect, it } from "vitest";
import {
  candidateUpdateBody,
  newCandidateBody,
  raceUpdateBody,
  stationsInScope,
} from "./candidateForm";
import {
  CHART_PALETTE,
  isPaletteKey,
  paletteColour,
  paletteCssColour,
  paletteHex,
} from "./palette";

describe("chart colour palette", () => {
  it("offers the eight colours in order with their light and dark values", () => {
    expect(CHART_PALETTE.map(({ key, label, light, dark }) => [key, label, light, dark])).toEqual([
      ["blue", "Blue", "#2a78d6", "#3987e5"],
      ["orange", "Orange", "#eb6834", "#d95926"],
      ["aqua", "Aqua", "#1baf7a", "#199e70"],
      ["yellow", "Yellow", "#eda100", "#c98500"],
      ["magenta", "Magenta", "#e87ba4", "#d55181"],
      ["green", "Green", "#008300", "#008300"],
      ["violet", "Violet", "#4a3aa7", "#9085e9"],
      ["red", "Red", "#e34948", "#e66767"],
    ]);
  });

  it.each([
    {
      key: "violet",
      known: true,
      light: "#4a3aa7",
      dark: "#9085e9",
      css: "var(--candidate-violet)",
    },
    { key: "", known: false, light: undefined, dark: undefined, css: undefined },
    { key: null, known: false, light: undefined, dark: undefined, css: undefined },
    { key: "purple", known: false, light: undefined, dark: undefined, css: undefined },
    { key: "Blue", known: false, light: undefined, dark: undefined, css: undefined },
  ])("key $key: known $known", ({ key, known, light, dark, css }) => {
    expect(isPaletteKey(key)).toBe(known);
    expect(paletteColour(key)?.key).toBe(known ? key : undefined);
    expect(paletteHex(key, "light")).toBe(light);
    expect(paletteHex(key, "dark")).toBe(dark);
    expect(paletteCssColour(key)).toBe(css);
  });
});

describe("what the forms send", () => {
  it.each([
    { name: "  Kamau Mfano ", party: "  ", body: { name: "Kamau Mfano" } },
    {
      name: "Kamau Mfano",
      party: " Rift Progress Party ",
      body: { name: "Kamau Mfano", party: "Rift Progress Party" },
    },
    { name: "   ", party: "Party", body: null },
  ])("adding '$name' / '$party'", ({ name, party, body }) => {
    expect(newCandidateBody(name, party)).toEqual(body);
  });

  it.each([
    { name: " Auma ", party: "   ", colour: "", body: { name: "Auma", party: "", color: "" } },
    {
      name: "Auma",
      party: " Lake ",
      colour: "red",
      body: { name: "Auma", party: "Lake", color: "red" },
    },
    { name: "Auma", party: "", colour: "purple", body: { name: "Auma", party: "", color: "" } },
    { name: " ", party: "", colour: "red", body: null },
  ])("editing '$name' / '$party' / '$colour'", ({ name, party, colour, body }) => {
    expect(candidateUpdateBody(name, party, colour)).toEqual(body);
  });

  it("sends the own candidate trimmed, with an empty party for an independent", () => {
    expect(raceUpdateBody(" Amani Mfano ", "  ")).toEqual({
      candidate_name: "Amani Mfano",
      party_name: "",
    });
    expect(raceUpdateBody("  ", "Civic Path")).toBeNull();
  });

  it.each([
    [1, "1 station in scope"],
    [0, "0 stations in scope"],
    [6512, "6,512 stations in scope"],
  ])("%i stations read '%s'", (count, text) => {
    expect(stationsInScope(count)).toBe(text);
  });
});
