import { describe, expect, it } from "vitest";
import {
  fitScale,
  imageOffset,
  keepsRegion,
  pointerToImage,
  spanRect,
  stepZoom,
  zoomLabel,
} from "./geometry";

describe("fit scale", () => {
  it.each([
    // frame, image, expected
    [{ width: 800, height: 520 }, { width: 4000, height: 3000 }, 0.1733],
    [{ width: 800, height: 520 }, { width: 400, height: 1040 }, 0.5],
    [{ width: 800, height: 520 }, { width: 100, height: 50 }, 4], // small photos stop at 4
    [{ width: 100, height: 100 }, { width: 4000, height: 3000 }, 0.05], // huge ones at 0.05
  ])("frame %o and image %o give %d", (frame, image, expected) => {
    expect(fitScale(frame, image)).toBeCloseTo(expected, 3);
  });

  it.each([
    [
      { width: 0, height: 520 },
      { width: 400, height: 300 },
    ],
    [
      { width: 800, height: 520 },
      { width: 0, height: 0 },
    ],
  ])("is unknown for frame %o and image %o", (frame, image) => {
    expect(fitScale(frame, image)).toBeNull();
  });
});

describe("zoom steps", () => {
  it.each([
    [1, 1, 1.5],
    [5.5, 1, 6],
    [6, 1, 6],
    [1.5, -1, 1],
    [1, -1, 1],
  ] as const)("%d stepped %d is %d", (zoom, direction, expected) => {
    expect(stepZoom(zoom, direction)).toBe(expected);
    expect(zoomLabel(expected)).toBe(`${expected * 100}%`);
  });
});

describe("pointer into the photo", () => {
  const frame = { left: 100, top: 50, width: 800, height: 600 };
  const image = { width: 400, height: 300 };

  it.each([
    // pointer, pan, scale, expected fractions
    [{ x: 500, y: 350 }, { x: 0, y: 0 }, 2, { x: 0.5, y: 0.5 }], // frame centre is photo centre
    [{ x: 100, y: 50 }, { x: 0, y: 0 }, 2, { x: 0, y: 0 }], // photo corner on frame corner
    [{ x: 600, y: 350 }, { x: 0, y: 0 }, 2, { x: 0.625, y: 0.5 }],
    [{ x: 600, y: 400 }, { x: 100, y: 50 }, 2, { x: 0.5, y: 0.5 }], // panned by the same amount
    [{ x: 500, y: 350 }, { x: 0, y: 0 }, 4, { x: 0.5, y: 0.5 }],
    [{ x: 0, y: 1000 }, { x: 0, y: 0 }, 1, { x: 0, y: 1 }], // outside the photo: clamped
  ])("%o with pan %o at %d lands on %o", (pointer, pan, scale, expected) => {
    const point = pointerToImage(pointer, frame, image, pan, scale);
    expect(point.x).toBeCloseTo(expected.x, 6);
    expect(point.y).toBeCloseTo(expected.y, 6);
  });

  it("is the inverse of where the photo is drawn", () => {
    const pan = { x: -37, y: 12 };
    const offset = imageOffset(frame, image, pan, 1.5);
    // The photo pixel (100, 75) is drawn at offset + pixel * scale.
    const pointer = { x: frame.left + offset.x + 100 * 1.5, y: frame.top + offset.y + 75 * 1.5 };
    const point = pointerToImage(pointer, frame, image, pan, 1.5);
    expect(point.x).toBeCloseTo(0.25, 6);
    expect(point.y).toBeCloseTo(0.25, 6);
  });
});

describe("regions", () => {
  it.each([
    [
      { x: 0.2, y: 0.3 },
      { x: 0.5, y: 0.6 },
      { x: 0.2, y: 0.3, w: 0.3, h: 0.3 },
    ],
    [
      { x: 0.5, y: 0.6 },
      { x: 0.2, y: 0.3 },
      { x: 0.2, y: 0.3, w: 0.3, h: 0.3 },
    ], // drawn backwards
    [
      { x: 0.5, y: 0.3 },
      { x: 0.2, y: 0.6 },
      { x: 0.2, y: 0.3, w: 0.3, h: 0.3 },
    ],
  ])("from %o to %o is %o", (start, end, expected) => {
    const rect = spanRect(start, end);
    expect(rect.x).toBeCloseTo(expected.x, 9);
    expect(rect.y).toBeCloseTo(expected.y, 9);
    expect(rect.w).toBeCloseTo(expected.w, 9);
    expect(rect.h).toBeCloseTo(expected.h, 9);
  });

  it.each([
    [{ x: 0, y: 0, w: 0.01, h: 0.5 }, false],
    [{ x: 0, y: 0, w: 0.5, h: 0.01 }, false],
    [{ x: 0, y: 0, w: 0.0101, h: 0.0101 }, true],
  ])("%o is kept: %s", (rect, kept) => {
    expect(keepsRegion(rect)).toBe(kept);
  });
});
