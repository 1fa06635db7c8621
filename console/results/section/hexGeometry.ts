// Hexagon geometry shared by the results heatmap and the coverage tilegram,
// and the fixed grid that lays the 47 counties out as hexagons.

export const HEX_RADIUS = 26;
export const HEX_COLUMN_STEP = Math.sqrt(3) * HEX_RADIUS;
export const HEX_ROW_STEP = 1.5 * HEX_RADIUS;
export const HEX_MARGIN = 14;

/** The six corners of a pointed-top hexagon, as an SVG points list with two decimals. */
export function hexPoints(cx: number, cy: number, radius: number = HEX_RADIUS): string {
  const corners: string[] = [];
  for (let i = 0; i < 6; i++) {
    const angle = ((60 * i - 90) * Math.PI) / 180;
    const x = cx + radius * Math.cos(angle);
    const y = cy + radius * Math.sin(angle);
    corners.push(`${x.toFixed(2)},${y.toFixed(2)}`);
  }
  return corners.join(" ");
}

export interface CountyCell {
  id: number;
  name: string;
  column: number;
  row: number;
}

const GRID_ROWS: readonly (readonly [number, string, number][])[] = [
  [
    [23, "Turkana", 2],
    [9, "Mandera", 9],
  ],
  [
    [24, "West Pokot", 2],
    [10, "Marsabit", 5],
    [8, "Wajir", 8],
  ],
  [
    [26, "Trans-Nzoia", 2],
    [25, "Samburu", 4],
    [11, "Isiolo", 5],
    [7, "Garissa", 8],
  ],
  [
    [39, "Bungoma", 1],
    [28, "Elgeyo-Marakwet", 3],
    [30, "Baringo", 4],
    [31, "Laikipia", 5],
    [12, "Meru", 6],
    [4, "Tana River", 7],
  ],
  [
    [40, "Busia", 0],
    [37, "Kakamega", 1],
    [27, "Uasin Gishu", 2],
    [29, "Nandi", 3],
    [32, "Nakuru", 4],
    [19, "Nyeri", 5],
    [13, "Tharaka-Nithi", 6],
    [5, "Lamu", 9],
  ],
  [
    [41, "Siaya", 1],
    [38, "Vihiga", 2],
    [35, "Kericho", 3],
    [18, "Nyandarua", 4],
    [20, "Kirinyaga", 5],
    [14, "Embu", 6],
    [15, "Kitui", 7],
  ],
  [
    [42, "Kisumu", 1],
    [45, "Kisii", 2],
    [36, "Bomet", 3],
    [21, "Murang'a", 5],
    [22, "Kiambu", 6],
    [16, "Machakos", 7],
    [3, "Kilifi", 9],
  ],
  [
    [43, "Homa Bay", 1],
    [46, "Nyamira", 2],
    [33, "Narok", 3],
    [47, "Nairobi", 5],
    [17, "Makueni", 6],
    [6, "Taita-Taveta", 7],
  ],
  [
    [44, "Migori", 1],
    [34, "Kajiado", 4],
    [2, "Kwale", 8],
    [1, "Mombasa", 9],
  ],
];

/** The 47 counties with their grid cells, row by row. */
export const COUNTY_GRID: readonly CountyCell[] = GRID_ROWS.flatMap((cells, row) =>
  cells.map(([id, name, column]) => ({ id, name, column, row })),
);

const CELL_BY_ID = new Map(COUNTY_GRID.map((cell) => [cell.id, cell]));

export function countyCell(id: number): CountyCell | undefined {
  return CELL_BY_ID.get(id);
}

export interface Size {
  width: number;
  height: number;
}

/** Where a county's hexagon sits on the results heatmap. */
export function heatmapCentre(column: number, row: number): { x: number; y: number } {
  const w = HEX_COLUMN_STEP;
  return {
    x: column * w + (row % 2 === 1 ? w / 2 : 0) + w / 2 + HEX_MARGIN,
    y: row * HEX_ROW_STEP + HEX_RADIUS + HEX_MARGIN,
  };
}

/** The heatmap picture spans the whole county grid. */
export function heatmapSize(cells: readonly CountyCell[] = COUNTY_GRID): Size {
  const maxColumn = Math.max(...cells.map((cell) => cell.column));
  const maxRow = Math.max(...cells.map((cell) => cell.row));
  return {
    width: (maxColumn + 1) * HEX_COLUMN_STEP + HEX_COLUMN_STEP / 2 + 2 * HEX_MARGIN,
    height: maxRow * HEX_ROW_STEP + 2 * HEX_RADIUS + 2 * HEX_MARGIN,
  };
}
