// Where each area's hexagon sits on the coverage tilegram, and how large the
// picture is: counties keep their grid cells, other levels fill a square-ish
// grid in code order.
import { countyCell, HEX_COLUMN_STEP, HEX_MARGIN, HEX_RADIUS, HEX_ROW_STEP } from "../hexGeometry";
import type { Size } from "../hexGeometry";

export interface TileInput {
  code: string;
}

export interface PlacedTile<A extends TileInput> {
  area: A;
  column: number;
  row: number;
  x: number;
  y: number;
}

export interface TilegramLayout<A extends TileInput> {
  tiles: PlacedTile<A>[];
  size: Size;
}

const MAX_WIDTH = 720;
const MAX_HEIGHT = 420;

const compareCodes = (a: TileInput, b: TileInput) =>
  a.code < b.code ? -1 : a.code > b.code ? 1 : 0;

function cells<A extends TileInput>(
  areas: readonly A[],
  level: string,
): { area: A; column: number; row: number }[] {
  if (level === "county") {
    return areas.flatMap((area) => {
      const cell = /^\d+$/.test(area.code) ? countyCell(Number(area.code)) : undefined;
      return cell ? [{ area, column: cell.column, row: cell.row }] : [];
    });
  }
  const sorted = [...areas].sort(compareCodes);
  const columns = Math.max(1, Math.ceil(Math.sqrt(sorted.length)));
  return sorted.map((area, index) => ({
    area,
    column: index % columns,
    row: Math.floor(index / columns),
  }));
}

export function tilegramLayout<A extends TileInput>(
  areas: readonly A[],
  level: string,
): TilegramLayout<A> {
  const placed = cells(areas, level);
  if (placed.length === 0) return { tiles: [], size: { width: 0, height: 0 } };
  const columns = placed.map((cell) => cell.column);
  const rows = placed.map((cell) => cell.row);
  const firstColumn = Math.min(...columns);
  const firstRow = Math.min(...rows);
  const columnSpan = Math.max(...columns) - firstColumn;
  const rowSpan = Math.max(...rows) - firstRow;
  return {
    tiles: placed.map((cell) => ({
      ...cell,
      x:
        HEX_MARGIN + (cell.column - firstColumn + (cell.row % 2 === 1 ? 1 : 0.5)) * HEX_COLUMN_STEP,
      y: HEX_MARGIN + HEX_RADIUS + (cell.row - firstRow) * HEX_ROW_STEP,
    })),
    size: {
      width: (columnSpan + 1.5) * HEX_COLUMN_STEP + 2 * HEX_MARGIN,
      height: (rowSpan + 1) * HEX_ROW_STEP + HEX_RADIUS + 2 * HEX_MARGIN,
    },
  };
}

/** The drawn size: at most 720 by 420 pixels and at most twice the natural size, shape kept. */
export function displaySize(size: Size): Size {
  if (size.width <= 0 || size.height <= 0) return { width: 0, height: 0 };
  const scale = Math.min(MAX_WIDTH / size.width, MAX_HEIGHT / size.height, 2);
  return { width: size.width * scale, height: size.height * scale };
}
