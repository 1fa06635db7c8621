// The base maps and the reverse geocoder of the local profile, so that the
// console's maps need no service beyond this machine: a light and a dark
// style over a GeoJSON base (Kenya's outline and county lines, compiled in)
// and place names from the seeded registration centres.
#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>

#include "http/api.h"
#include "routes/routes.h"

namespace tallyvane::maps {
// GeoJSON text compiled into the program and served unchanged by the base route below.
extern const char kKenyaBaseGeojson[];
}  // namespace tallyvane::maps

namespace tallyvane::routes {

namespace {

using nlohmann::json;
using storage::Database;

// A place farther than this from every registration centre has no name.
constexpr double kMaxPlaceDistanceKm = 30.0;

// The colours that set one style apart from the other; the layers are the same in both.
struct StyleColours {
  const char* name;
  const char* water;
  const char* land;
  const char* lines;
  const char* outline;
};

constexpr StyleColours kLight{"Tallyvane light", "#dfe7ea", "#f6f6f3", "#c9ccc6", "#9ea39b"};
constexpr StyleColours kDark{"Tallyvane dark", "#10151a", "#1e2328", "#3a4047", "#5a626b"};

// A version 8 map style whose single GeoJSON source points at this service's own loopback port, so
// the client fetches the base from the same machine. The layers draw in order: water background,
// then land fill, then county lines over both.
json style(const StyleColours& colours, int port) {
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/maps/kenya-base.geojson";
  return {{"version", 8},
          {"name", colours.name},
          {"sources",
           {{"kenya",
             {{"type", "geojson"},
              {"data", base},
              {"attribution", "Outline: Natural Earth. Areas: derived for Tallyvane"}}}}},
          {"layers",
           json::array({{{"id", "water"},
                         {"type", "background"},
                         {"paint", {{"background-color", colours.water}}}},
                        {{"id", "land"},
                         {"type", "fill"},
                         {"source", "kenya"},
                         {"paint", {{"fill-color", colours.land}}}},
                        {{"id", "county-lines"},
                         {"type", "line"},
                         {"source", "kenya"},
                         {"paint", {{"line-color", colours.lines}, {"line-width", 0.6}}}}})}};
}

// Styles are sent with no-cache, while the GeoJSON they reference is cached for a day.
void send_style(httplib::Response& res, const json& body) {
  res.set_header("Cache-Control", "no-cache");
  http::send_json(res, body);
}

// A missing parameter reads as empty text and gives nullopt. from_chars must consume the whole
// text, so " 1.5" or "1.5x" is refused. Infinities, NaN and values beyond the limit are refused
// too.
std::optional<double> coordinate(const httplib::Request& req, const char* name, double limit) {
  const std::string text = req.get_param_value(name);
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value) ||
      std::fabs(value) > limit) {
    return std::nullopt;
  }
  return value;
}

// Haversine great-circle distance on a sphere of radius 6371 km. One degree of latitude comes to
// about 111.2 km.
double distance_km(double lat1, double lng1, double lat2, double lng2) {
  constexpr double kRadians = std::numbers::pi / 180.0;
  const double dlat = (lat2 - lat1) * kRadians, dlng = (lng2 - lng1) * kRadians;
  const double a = std::sin(dlat / 2) * std::sin(dlat / 2) + std::cos(lat1 * kRadians) *
                                                                 std::cos(lat2 * kRadians) *
                                                                 std::sin(dlng / 2) *
                                                                 std::sin(dlng / 2);
  return 6371.0 * 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

// The reverse geocoder: the registration centre nearest the point, answered
// in the shape of a public reverse-geocoding service ("jsonv2").
void reverse_geocode(ServiceContext& service, const httplib::Request& req,
                     httplib::Response& res) {
  // Either coordinate failing answers 400 with the error in the body.
  const auto lat = coordinate(req, "lat", 90), lon = coordinate(req, "lon", 180);
  if (!lat || !lon) {
    http::send_json(res, {{"error", "\"lat\" and \"lon\" must be decimal degrees."}}, 400);
    return;
  }
  const json answer = service.db.with([&](Database::Connection& db) -> json {
    // The centres' positions are their streams' (which share one venue).
    // Longitude differences are scaled by the cosine of the latitude, which
    // orders distances correctly this close to the equator.
    auto row = db.prepare(R"sql(
      SELECT rc.id, rc.name, w.name, k.name, co.name, avg(s.lat) AS clat, avg(s.lng) AS clng
      FROM reg_centres rc
      JOIN stations s ON s.reg_centre_id = rc.id
      JOIN wards w ON w.id = rc.ward_id
      JOIN constituencies k ON k.id = w.constituency_id
      JOIN counties co ON co.id = k.county_id
      GROUP BY rc.id
      ORDER BY (clat - ?1) * (clat - ?1) + (clng - ?2) * (clng - ?2) * ?3
      LIMIT 1)sql");
    // The squared longitude difference is weighted by cos² of the latitude: 1 at the equator, 0.25
    // at 60°.
    const double scale = std::cos(*lat * std::numbers::pi / 180.0);
    row.bind_all({*lat, *lon, scale * scale});
    // No centre with stations at all gives the same error as a point too far away.
    if (!row.step()) return {{"error", "Unable to geocode"}};
    const double clat = row.real_at(5), clng = row.real_at(6);
    // The SQL only picks the nearest centre; this exact distance then decides. A point 40 km from
    // its nearest centre gets no name.
    if (distance_km(*lat, *lon, clat, clng) > kMaxPlaceDistanceKm) {
      return {{"error", "Unable to geocode"}};
    }
    const std::string centre = row.text_at(1), ward = row.text_at(2);
    const std::string constituency = row.text_at(3), county = row.text_at(4) + " County";
    // std::to_string writes six decimal places, so the coordinates go out as text such as
    // "-1.286389".
    return {{"place_id", row.int_at(0)},
            {"lat", std::to_string(clat)},
            {"lon", std::to_string(clng)},
            {"category", "amenity"},
            {"type", "polling_centre"},
            {"name", centre},
            {"display_name", centre + ", " + ward + ", " + constituency + ", " + county + ", Kenya"},
            {"address",
             {{"neighbourhood", centre},
              {"suburb", ward},
              {"county", county},
              {"country", "Kenya"},
              {"country_code", "ke"}}}};
  });
  http::send_json(res, answer);
}

}  // namespace

void add_map_routes(Router& router) {
  ServiceContext& service = router.service();
  // The lambdas keep a reference to the service, so it must outlive the routes; the port is read
  // on each request.
  router.open(Method::Get, "/maps/styles/positron", [&service](const httplib::Request&,
                                                               httplib::Response& res) {
    send_style(res, style(kLight, service.port()));
  });
  router.open(Method::Get, "/maps/styles/dark",
              [&service](const httplib::Request&, httplib::Response& res) {
                send_style(res, style(kDark, service.port()));
              });
  router.open(Method::Get, "/maps/kenya-base.geojson",
              [](const httplib::Request&, httplib::Response& res) {
                // The base never changes while the program runs, so clients may keep it for a day.
                res.set_header("Cache-Control", "max-age=86400");
                res.set_content(maps::kKenyaBaseGeojson, "application/geo+json");
              });
  router.open(Method::Get, "/geocode/reverse",
              [&service](const httplib::Request& req, httplib::Response& res) {
                reverse_geocode(service, req, res);
              });
}

}  // namespace tallyvane::routes
