// The renderer's build for a strict content security policy has the same
// interface as its main build.
declare module "maplibre-gl/dist/maplibre-gl-csp.js" {
  import type * as MapLibre from "maplibre-gl";
  const maplibre: typeof MapLibre;
  export default maplibre;
}
