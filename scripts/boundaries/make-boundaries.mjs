// Writes the console's area boundary files and the local service's base map
// from Kenya's outline (Natural Earth 1:10m, through the world-atlas package)
// and the area centres of the seeded election:
//   console/public/geo/counties.json            47 counties
//   console/public/geo/constituencies.json      290 constituencies
//   console/public/geo/wards/<constituency>.json the wards of one constituency
//   service/maps/kenya-base.geojson             the outline and the county lines
// Each area is the Voronoi cell of its centre among its siblings, clipped to
// its parent (the outline for counties): the shapes are derived, not surveyed,
// and serve to draw coverage on a map. Every feature carries `code` (the
// area id as text) and `name`, as the service's areas do.
//
//   node make-boundaries.mjs <seeded tallyvane-local.sqlite3>
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { Delaunay } from "d3-delaunay";
import polygonClipping from "polygon-clipping";
import { feature } from "topojson-client";
import { topology } from "topojson-server";
import { presimplify, simplify } from "topojson-simplify";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..", "..");
const database = process.argv[2];
if (!database) {
  console.error(
    "usage: node make-boundaries.mjs <seeded tallyvane-local.sqlite3>",
  );
  process.exit(2);
}

/** Rows of a read-only query of the seeded database. */
function query(sql) {
  const out = execFileSync("sqlite3", ["-readonly", "-json", database, sql], {
    encoding: "utf8",
    maxBuffer: 64 * 1024 * 1024,
  });
  return out.trim() ? JSON.parse(out) : [];
}

/** Areas of a level with the mean position of their stations as the centre. */
function areas(table, parentColumn, stationColumn) {
  return query(
    `SELECT a.id, a.name, ${parentColumn ? `a.${parentColumn}` : "0"} AS parent,
            avg(s.lat) AS lat, avg(s.lng) AS lng
     FROM ${table} a JOIN stations s ON s.${stationColumn} = a.id
     GROUP BY a.id ORDER BY a.id`,
  );
}

// Kenya's outline as polygon-clipping geometry ([polygon][ring][point]).
const atlas = JSON.parse(
  readFileSync(join(here, "node_modules/world-atlas/countries-10m.json")),
);
const kenyaTopo = atlas.objects.countries.geometries.find(
  (g) => g.id === "404",
);
const kenya = feature(atlas, kenyaTopo).geometry;
const outline =
  kenya.type === "Polygon" ? [kenya.coordinates] : kenya.coordinates;

function bbox(geometry) {
  let [x0, y0, x1, y1] = [Infinity, Infinity, -Infinity, -Infinity];
  for (const polygon of geometry)
    for (const [x, y] of polygon[0]) {
      x0 = Math.min(x0, x);
      y0 = Math.min(y0, y);
      x1 = Math.max(x1, x);
      y1 = Math.max(y1, y);
    }
  return [x0, y0, x1, y1];
}

function ringContains(ring, [x, y]) {
  let inside = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
    const [xi, yi] = ring[i];
    const [xj, yj] = ring[j];
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi)
      inside = !inside;
  }
  return inside;
}

function contains(geometry, point) {
  return geometry.some(
    (polygon) =>
      ringContains(polygon[0], point) &&
      !polygon.slice(1).some((hole) => ringContains(hole, point)),
  );
}

/** A point well inside the geometry: the centre of its largest polygon's widest row. */
function innerPoint(geometry) {
  const largest = geometry.reduce((best, polygon) =>
    ringArea(polygon[0]) > ringArea(best[0]) ? polygon : best,
  );
  const [x0, y0, x1, y1] = bbox([largest]);
  let best = [(x0 + x1) / 2, (y0 + y1) / 2];
  let widest = -1;
  for (let k = 1; k < 20; k++) {
    const y = y0 + ((y1 - y0) * k) / 20;
    const xs = [];
    const ring = largest[0];
    for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
      const [xi, yi] = ring[i];
      const [xj, yj] = ring[j];
      if (yi > y !== yj > y) xs.push(((xj - xi) * (y - yi)) / (yj - yi) + xi);
    }
    xs.sort((a, b) => a - b);
    for (let i = 0; i + 1 < xs.length; i += 2) {
      if (xs[i + 1] - xs[i] > widest) {
        widest = xs[i + 1] - xs[i];
        best = [(xs[i] + xs[i + 1]) / 2, y];
      }
    }
  }
  return best;
}

function ringArea(ring) {
  let area = 0;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++)
    area += (ring[j][0] + ring[i][0]) * (ring[j][1] - ring[i][1]);
  return Math.abs(area / 2);
}

/**
 * Splits `parent` among `children` (each with lng/lat): the sibling centres
 * are fitted into the parent's box, any that still fall outside are pulled
 * towards a point inside it, and each child takes its Voronoi cell clipped to
 * the parent. Every child gets a non-empty shape, because its centre lies in
 * its own cell and in the parent.
 */
function split(parent, children) {
  if (children.length === 1) return new Map([[children[0].id, parent]]);
  const [px0, py0, px1, py1] = bbox(parent);
  const xs = children.map((c) => c.lng);
  const ys = children.map((c) => c.lat);
  const [cx0, cx1, cy0, cy1] = [
    Math.min(...xs),
    Math.max(...xs),
    Math.min(...ys),
    Math.max(...ys),
  ];
  const fit = (value, from0, from1, to0, to1) =>
    from1 - from0 < 1e-9
      ? (to0 + to1) / 2
      : to0 + ((value - from0) / (from1 - from0)) * (to1 - to0);
  const inner = innerPoint(parent);
  const points = children.map((child, i) => {
    // Siblings spread over the middle of the parent's box, in their own order.
    let point = [
      fit(
        child.lng,
        cx0,
        cx1,
        px0 + (px1 - px0) * 0.15,
        px1 - (px1 - px0) * 0.15,
      ),
      fit(
        child.lat,
        cy0,
        cy1,
        py0 + (py1 - py0) * 0.15,
        py1 - (py1 - py0) * 0.15,
      ),
    ];
    // A tiny offset by position keeps two equal centres apart.
    point = [point[0] + i * 1e-7, point[1] + ((i * 7) % 13) * 1e-7];
    for (let step = 0; step < 40 && !contains(parent, point); step++) {
      point = [
        point[0] + (inner[0] - point[0]) * 0.15,
        point[1] + (inner[1] - point[1]) * 0.15,
      ];
    }
    if (!contains(parent, point))
      point = [inner[0] + i * 1e-6, inner[1] + i * 1e-6];
    return point;
  });
  const margin = 1;
  const voronoi = Delaunay.from(points).voronoi([
    px0 - margin,
    py0 - margin,
    px1 + margin,
    py1 + margin,
  ]);
  const shapes = new Map();
  children.forEach((child, i) => {
    const cell = voronoi.cellPolygon(i);
    const clipped = cell ? polygonClipping.intersection(parent, [[cell]]) : [];
    if (clipped.length === 0)
      throw new Error(`No shape left for area ${child.id} (${child.name})`);
    shapes.set(child.id, clipped);
  });
  return shapes;
}

/**
 * A feature collection, simplified with its shared borders kept shared and
 * its coordinates rounded to 4 decimals (about 11 m).
 */
function collection(features, minWeight) {
  const topo = topology(
    { areas: { type: "FeatureCollection", features } },
    1e6,
  );
  const simple = simplify(presimplify(topo), minWeight);
  const out = feature(simple, simple.objects.areas);
  const round = (value) => Math.round(value * 1e4) / 1e4;
  const roundRing = (ring) => {
    const points = [];
    for (const [x, y] of ring) {
      const point = [round(x), round(y)];
      const last = points[points.length - 1];
      if (!last || last[0] !== point[0] || last[1] !== point[1])
        points.push(point);
    }
    return points;
  };
  for (const f of out.features) {
    const g = f.geometry;
    if (g.type === "Polygon")
      g.coordinates = g.coordinates.map(roundRing).filter((r) => r.length >= 4);
    else if (g.type === "MultiPolygon")
      g.coordinates = g.coordinates
        .map((polygon) => polygon.map(roundRing).filter((r) => r.length >= 4))
        .filter((polygon) => polygon.length > 0);
    delete f.id;
  }
  return out;
}

const asFeature = (area, shape) => ({
  type: "Feature",
  properties: { code: String(area.id), name: area.name },
  geometry: { type: "MultiPolygon", coordinates: shape },
});

const counties = areas("counties", null, "county_id");
const constituencies = areas("constituencies", "county_id", "constituency_id");
const wards = areas("wards", "constituency_id", "ward_id");

const countyShapes = split(outline, counties);
const constituencyShapes = new Map();
for (const county of counties) {
  const own = constituencies.filter((c) => c.parent === county.id);
  for (const [id, shape] of split(countyShapes.get(county.id), own))
    constituencyShapes.set(id, shape);
}

const write = (file, data) => {
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, JSON.stringify(data) + "\n");
};
const geo = join(root, "console/public/geo");
rmSync(join(geo, "wards"), { recursive: true, force: true });

const countyFeatures = counties.map((c) =>
  asFeature(c, countyShapes.get(c.id)),
);
write(join(geo, "counties.json"), collection(countyFeatures, 2e-4));
write(
  join(geo, "constituencies.json"),
  collection(
    constituencies.map((c) => asFeature(c, constituencyShapes.get(c.id))),
    3e-5,
  ),
);
let wardCount = 0;
for (const constituency of constituencies) {
  const own = wards.filter((w) => w.parent === constituency.id);
  if (own.length === 0) continue;
  const shapes = split(constituencyShapes.get(constituency.id), own);
  wardCount += own.length;
  write(
    join(geo, "wards", `${constituency.id}.json`),
    collection(
      own.map((w) => asFeature(w, shapes.get(w.id))),
      2e-6,
    ),
  );
}

// The base map: the country and its county lines, coarser still.
const base = collection(countyFeatures, 1e-3);
write(join(root, "service/maps/kenya-base.geojson"), base);

console.log(
  `${counties.length} counties, ${constituencies.length} constituencies, ${wardCount} wards written`,
);
