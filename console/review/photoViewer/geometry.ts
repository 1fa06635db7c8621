// The viewer's arithmetic: how the photo is fitted and zoomed, where a pointer
// lands on the photo, and the rectangles drawn over it.

export const MIN_ZOOM = 1;
export const MAX_ZOOM = 6;
export const ZOOM_STEP = 0.5;
const MIN_FIT = 0.05;
const MAX_FIT = 4;
/** A region no wider or taller than this fraction of the photo is dropped on release. */
export const MIN_REGION_SIZE = 0.01;

export interface Size {
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

/** A rectangle in fractions (0 to 1) of the photo's width and height, top-left origin. */
export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface FrameBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** The scale fitting the whole photo into the frame, or null when either has no size yet. */
export function fitScale(frame: Size, image: Size): number | null {
  if (!(frame.width > 0 && frame.height > 0 && image.width > 0 && image.height > 0)) return null;
  return clamp(Math.min(frame.width / image.width, frame.height / image.height), MIN_FIT, MAX_FIT);
}

/** The zoom one step in (+1) or out (-1), kept between 1 and 6. */
export function stepZoom(zoom: number, direction: 1 | -1): number {
  return clamp(zoom + direction * ZOOM_STEP, MIN_ZOOM, MAX_ZOOM);
}

/**
 * Where the photo's top-left corner goes: the photo (laid out at its natural
 * size) is centred in the frame, moved by the pan and scaled from its corner.
 */
export function imageOffset(frame: Size, image: Size, pan: Point, scale: number): Point {
  return {
    x: frame.width / 2 + pan.x - (image.width * scale) / 2,
    y: frame.height / 2 + pan.y - (image.height * scale) / 2,
  };
}

/** The CSS transform drawing the photo; translate3d keeps it on its own compositor layer. */
export function imageTransform(frame: Size, image: Size, pan: Point, scale: number): string {
  const offset = imageOffset(frame, image, pan, scale);
  return `translate3d(${offset.x}px, ${offset.y}px, 0) scale(${scale})`;
}

/** A pointer position on the page as fractions of the photo, each kept between 0 and 1. */
export function pointerToImage(
  pointer: Point,
  frame: FrameBox,
  image: Size,
  pan: Point,
  scale: number,
): Point {
  const x = (pointer.x - frame.left - frame.width / 2 - pan.x) / scale + image.width / 2;
  const y = (pointer.y - frame.top - frame.height / 2 - pan.y) / scale + image.height / 2;
  return { x: clamp(x / image.width, 0, 1), y: clamp(y / image.height, 0, 1) };
}

/** The rectangle spanned by two corners in any order. */
export function spanRect(start: Point, end: Point): Rect {
  return {
    x: Math.min(start.x, end.x),
    y: Math.min(start.y, end.y),
    w: Math.abs(end.x - start.x),
    h: Math.abs(end.y - start.y),
  };
}

/** Whether a drawn rectangle is large enough to keep. */
export function keepsRegion(rect: Rect): boolean {
  return rect.w > MIN_REGION_SIZE && rect.h > MIN_REGION_SIZE;
}

/** The zoom as a whole percentage: "150%". */
export function zoomLabel(zoom: number): string {
  return `${Math.round(zoom * 100)}%`;
}
