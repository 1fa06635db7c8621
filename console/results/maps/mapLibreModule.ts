// The renderer itself: imported only through loadMapLibre().
import maplibre from "maplibre-gl/dist/maplibre-gl-csp.js";
import "maplibre-gl/dist/maplibre-gl.css";
import "./mapTheme.css";

export { maplibre };
