// Photos of the result forms: the drawing (size, determinism, where each
// figure stands), their bounded cache, and the address that is its own
// credential.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <fstream>
#include <map>
#include <thread>

#include "core/form_photo.h"
#include "results/form_photo_content.h"
#include "routes/form_photo_routes.h"
#include "storage/render_cache.h"
#include "tests/test_server.h"

namespace tallyvane::testing {
namespace {

using nlohmann::json;
using storage::Database;

// Builds deterministic form content. candidates must not exceed 12, the size of both tables. Valid
// votes are the sum of the first n figures, and total votes cast adds the 6 rejected ballots but
// not the disputed one. With 4 candidates, 211 + 187 + 38 + 9 = 445 valid and 451 cast.
core::FormPhotoContent sample(uint64_t seed = 7, size_t candidates = 4) {
  core::FormPhotoContent c;
  c.station_name = "Kilimani Primary School";
  c.station_code = "047275140203";
  c.county = "Nairobi";
  c.constituency = "Dagoretti North";
  c.ward = "Kilimani";
  c.presiding_officer = "Grace Wanjiru";
  const char* const names[] = {"Amina Odhiambo", "Peter Kariuki", "Joseph Barasa", "Mary Chebet",
                               "Daniel Mutua",  "Esther Nekesa", "Paul Korir",    "Ruth Atieno",
                               "Brian Omondi",  "Lucy Wambui",   "John Kiptoo",   "Janet Musyoka"};
  const int64_t votes[] = {211, 187, 38, 9, 1204, 0, 77, 5, 60, 13, 4, 2};
  for (size_t i = 0; i < candidates; ++i) {
    // Parties alternate by position, so neighbouring rows never share a party.
    c.candidates.push_back({names[i], i % 2 == 0 ? "Umoja Party" : "Maendeleo Alliance", votes[i]});
    c.valid_votes += votes[i];
  }
  c.rejected_ballots = 6;
  c.disputed_ballots = 1;
  c.total_votes_cast = c.valid_votes + c.rejected_ballots;
  c.registered_voters = 2702;
  c.seed = seed;
  return c;
}

// Pixels are packed RGB with 3 bytes each and no row padding. luminance weights the channels
// 0.299, 0.587 and 0.114, so pure white scores 255.
struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  double luminance(int x, int y) const {
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
  }
};

// errors must stay the first member: info->err points at it, and decode_failed casts that pointer
// back to the whole DecodeJob to reach jump.
struct DecodeJob {
  jpeg_error_mgr errors;
  std::jmp_buf jump;
};

// Installed as error_exit so a libjpeg error jumps back into decode instead of ending the test
// process.
[[noreturn]] void decode_failed(j_common_ptr info) {
  std::longjmp(reinterpret_cast<DecodeJob*>(info->err)->jump, 1);
}

// The JPEG decoded to RGB; width 0 when it is not a JPEG.
Image decode(const std::string& bytes) {
  Image image;
  DecodeJob job;
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&job.errors);
  job.errors.error_exit = decode_failed;
  // setjmp returns nonzero only when decode_failed has jumped back. The decompressor is destroyed
  // and width 0 is returned, which callers read as "not a JPEG".
  if (setjmp(job.jump)) {
    jpeg_destroy_decompress(&info);
    image.width = 0;
    return image;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  // Asking for RGB output makes every decoded image three channels wide, matching the buffer size
  // computed below.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  image.rgb.resize(static_cast<size_t>(info.output_width) * info.output_height * 3);
  // Each scanline is written straight into its own row of rgb, at the offset of the current
  // output_scanline.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &image.rgb[static_cast<size_t>(info.output_scanline) * info.output_width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  image.width = static_cast<int>(info.output_width);
  image.height = static_cast<int>(info.output_height);
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return image;
}

// Share of pixels in a box (fractions of the image) darker than `level`.
double dark_share(const Image& image, double x, double y, double w, double h, double level) {
  // Fractions become pixel bounds by truncation. On a 4000-pixel-wide image, x = 0.5 and w = 0.1
  // cover columns 2000 to 2399. A box that truncates to nothing returns 0 instead of dividing by
  // zero.
  const int x0 = static_cast<int>(x * image.width), x1 = static_cast<int>((x + w) * image.width);
  const int y0 = static_cast<int>(y * image.height), y1 = static_cast<int>((y + h) * image.height);
  int64_t dark = 0, all = 0;
  for (int py = y0; py < y1; ++py) {
    for (int px = x0; px < x1; ++px) {
      dark += image.luminance(px, py) < level ? 1 : 0;
      ++all;
    }
  }
  return all == 0 ? 0 : static_cast<double>(dark) / static_cast<double>(all);
}

double mean_luminance(const Image& image, double x, double y, double w, double h) {
  // Uses the same truncated bounds as dark_share, so the two measure exactly the same pixels for
  // the same box.
  const int x0 = static_cast<int>(x * image.width), x1 = static_cast<int>((x + w) * image.width);
  const int y0 = static_cast<int>(y * image.height), y1 = static_cast<int>((y + h) * image.height);
  double sum = 0;
  int64_t all = 0;
  for (int py = y0; py < y1; ++py) {
    for (int px = x0; px < x1; ++px) {
      sum += image.luminance(px, py);
      ++all;
    }
  }
  return all == 0 ? 0 : sum / static_cast<double>(all);
}

TEST(FormPhoto, IsATwelveMegapixelJpegWithTheSameBytesForTheSameContent) {
  const std::string photo = core::render_form_photo_jpeg(sample());
  const Image image = decode(photo);
  EXPECT_EQ(image.width, core::kFormPhotoWidth);
  EXPECT_EQ(image.height, core::kFormPhotoHeight);
  // kFormPhotoWidth × kFormPhotoHeight must come to about 12 million pixels, within half a
  // million.
  EXPECT_NEAR(static_cast<double>(image.width) * image.height, 12e6, 0.5e6);

  // Rendering must be deterministic: equal content gives equal bytes, while one changed figure or
  // another seed changes them.
  EXPECT_EQ(core::render_form_photo_jpeg(sample()), photo);
  core::FormPhotoContent other_figure = sample();
  other_figure.candidates[1].votes = 178;
  EXPECT_NE(core::render_form_photo_jpeg(other_figure), photo);
  EXPECT_NE(core::render_form_photo_jpeg(sample(8)), photo);
}

TEST(FormPhoto, RegionsNameEveryFigureInsideTheImageWithoutOverlap) {
  // Every combination of ballot size and seed must yield one region per candidate in ballot order,
  // then the five totals in fixed order.
  for (size_t candidates : {1u, 4u, 8u, 12u}) {
    for (uint64_t seed : {1u, 2u, 3u, 99u}) {
      const core::FormPhotoContent content = sample(seed, candidates);
      const auto regions = core::form_photo_regions(content);
      std::vector<std::string> expected;
      for (const auto& c : content.candidates) expected.push_back("Votes - " + c.name);
      for (const char* total :
           {"Valid votes", "Rejected", "Disputed", "Total votes cast", "Registered voters"}) {
        expected.push_back(total);
      }
      std::vector<std::string> labels;
      for (const auto& r : regions) labels.push_back(r.label);
      EXPECT_EQ(labels, expected);
      for (size_t i = 0; i < regions.size(); ++i) {
        const auto& r = regions[i];
        SCOPED_TRACE(r.label + " seed " + std::to_string(seed));
        // Regions are fractions of the image: each must lie within 0..1 and be at least 5 % wide
        // and 0.3 % tall.
        EXPECT_GT(r.w, 0.05);
        EXPECT_GT(r.h, 0.003);
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + r.w, 1);
        EXPECT_LE(r.y + r.h, 1);
        for (size_t j = i + 1; j < regions.size(); ++j) {
          const auto& o = regions[j];
          // Two boxes are apart when one ends at or before the other starts along x or along y.
          // Boxes that only share an edge count as apart.
          const bool apart = r.x + r.w <= o.x || o.x + o.w <= r.x || r.y + r.h <= o.y ||
                             o.y + o.h <= r.y;
          EXPECT_TRUE(apart) << "overlaps " << o.label;
        }
      }
    }
  }
}

// Ink stands inside each region, while the blank paper just right of every
// figure box holds none.
TEST(FormPhoto, EveryFigureIsWrittenWhereItsRegionSays) {
  for (uint64_t seed : {5u, 1234u}) {
    const core::FormPhotoContent content = sample(seed, 5);
    const Image image = decode(core::render_form_photo_jpeg(content));
    ASSERT_EQ(image.width, core::kFormPhotoWidth);
    for (const auto& r : core::form_photo_regions(content)) {
      SCOPED_TRACE(r.label + " seed " + std::to_string(seed));
      // The probe starts 6 % of the region's width past its right edge and is a quarter as wide,
      // at the same height, so it samples paper beside the figure.
      const double probe_x = r.x + r.w * 1.06, probe_w = r.w * 0.25;
      const double paper = mean_luminance(image, probe_x, r.y, probe_w, r.h);
      EXPECT_GT(paper, 120) << "the probe is not on paper";
      // Ink is anything darker than 60 % of the nearby paper, for example below 138 on paper of
      // 230. This threshold follows how bright the paper is where the region stands.
      const double ink_level = paper * 0.6;
      EXPECT_GT(dark_share(image, r.x, r.y, r.w, r.h, ink_level), 0.01);
      EXPECT_LT(dark_share(image, probe_x, r.y, probe_w, r.h, ink_level), 0.001);
    }
  }
}

TEST(FormPhoto, EncodesAnyRgb24Surface) {
  // Each pixel takes 4 bytes, stored in memory as blue, green, red and an unused byte.
  const int w = 64, h = 48, stride = w * 4;
  std::vector<unsigned char> pixels(static_cast<size_t>(stride) * h);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = 0;         // blue
    pixels[i + 1] = 0;     // green
    pixels[i + 2] = 200;   // red (native-endian 0x00RRGGBB)
  }
  const Image image = decode(core::encode_rgb24_jpeg(pixels.data(), w, h, stride));
  ASSERT_EQ(image.width, w);
  ASSERT_EQ(image.height, h);
  // A red-only surface must decode with red near 200 and blue near 0. The tolerance of 6 allows
  // for JPEG loss.
  EXPECT_NEAR(image.rgb[0], 200, 6);
  EXPECT_NEAR(image.rgb[2], 0, 6);
  // decode reports failure on bytes that are not a JPEG by returning width 0.
  EXPECT_EQ(decode("not a jpeg").width, 0);
}

// ---- The cache --------------------------------------------------------------

TEST(RenderCache, MakesEachFileOnceAndEvictsTheLeastRecentlyServedPastItsBound) {
  const auto dir = make_temp_dir("render-cache");
  {
    // A leftover temporary file, as an interrupted write would leave, must be swept away when the
    // cache is constructed.
    std::ofstream(dir / "left.jpg.123-1.tmp") << "half a file";
  }
  // The bounds are 1 MiB and at most 4 files; only the file-count bound matters in this test.
  storage::RenderCache cache(dir, 1 << 20, 4);
  EXPECT_FALSE(std::filesystem::exists(dir / "left.jpg.123-1.tmp"));

  int made = 0;
  // maker returns a drawing function that counts its calls and returns the given bytes. A cached
  // name therefore returns the old bytes without calling the new maker.
  auto maker = [&made](std::string bytes) {
    return [&made, bytes] {
      ++made;
      return bytes;
    };
  };
  EXPECT_EQ(cache.get("a.jpg", maker("A")), "A");
  EXPECT_EQ(cache.get("a.jpg", maker("other")), "A");
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(cache.contains("a.jpg"));
  // Served again after the others were made: "b" is then the oldest.
  for (const char* name : {"b.jpg", "c.jpg", "d.jpg"}) cache.get(name, maker(name));
  // The pause makes a.jpg's next serving clearly later than those of b, c and d, so the eviction
  // order does not depend on timing resolution.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  cache.get("a.jpg", maker("other"));
  // e.jpg makes a fifth file. The 4-file bound then evicts b.jpg, the least recently served, while
  // a.jpg survives.
  cache.get("e.jpg", maker("E"));
  EXPECT_LE(cache.files(), 4u);
  EXPECT_TRUE(cache.contains("a.jpg"));
  EXPECT_TRUE(cache.contains("e.jpg"));
  EXPECT_FALSE(cache.contains("b.jpg"));

  // A failed drawing keeps nothing; names are plain file names only.
  EXPECT_THROW(cache.get("f.jpg", [] () -> std::string { throw std::runtime_error("no"); }),
               std::runtime_error);
  EXPECT_FALSE(cache.contains("f.jpg"));
  // Names with a separator, a leading dot, a space, or no characters at all are refused with
  // invalid_argument.
  for (const char* bad : {"../x.jpg", "a/b.jpg", ".hidden", "", "x y.jpg"}) {
    EXPECT_THROW(cache.get(bad, maker("x")), std::invalid_argument) << bad;
  }
  std::filesystem::remove_all(dir);
}

TEST(RenderCache, KeepsToItsByteBoundAndDrawsAFileOnceForRequestsAtOnce) {
  const auto dir = make_temp_dir("render-cache");
  // Ten 300-byte files against a 1000-byte bound leave at most three files (900 bytes). bytes()
  // must match the sizes actually on disk, so evicted files are really deleted.
  storage::RenderCache cache(dir, 1000, 100);
  for (int i = 0; i < 10; ++i) cache.get("f" + std::to_string(i), [] { return std::string(300, 'x'); });
  EXPECT_LE(cache.bytes(), 1000u);
  uint64_t on_disk = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) on_disk += entry.file_size();
  EXPECT_EQ(on_disk, cache.bytes());

  std::atomic<int> made{0};
  std::vector<std::thread> threads;
  std::vector<std::string> got(4);
  for (size_t i = 0; i < got.size(); ++i) {
    // Four threads ask for the same name at once. The maker sleeps 100 ms so the requests overlap,
    // and a count of 1 shows that the later callers waited for the first drawing and got its
    // bytes.
    threads.emplace_back([&, i] {
      got[i] = cache.get("same", [&] {
        ++made;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return std::string("drawn");
      });
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(made.load(), 1);
  for (const auto& g : got) EXPECT_EQ(g, "drawn");
  std::filesystem::remove_all(dir);
}

TEST(RenderCache, SecretIsMadeOnceAndReadableOnlyByItsOwner) {
  const auto dir = make_temp_dir("secret");
  const auto file = dir / "form-photo.key";
  // The secret is created on the first call and only read on later ones, so it survives restarts.
  // A different file gets its own independent secret.
  const std::string first = storage::load_or_create_secret(file);
  EXPECT_GE(first.size(), 40u);
  EXPECT_EQ(storage::load_or_create_secret(file), first);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // Only the owner may read or write the file: no group or other permission bits are set.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  const auto other = dir / "other.key";
  EXPECT_NE(storage::load_or_create_secret(other), first);
  std::filesystem::remove_all(dir);
}

// ---- The service --------------------------------------------------------------

class FormPhotoRoutes : public AdminSuite {
 protected:
  static routes::ServiceContext& ctx() { return server_->service().context(); }
  // Returns the first column of the first row, or an empty string when the query finds no row.
  static std::string text(const std::string& sql) {
    return ctx().db.with([&](Database::Connection& db) {
      auto row = db.prepare(sql);
      return row.step() ? row.text_at(0) : std::string();
    });
  }
};

TEST_F(FormPhotoRoutes, ContentShowsWhatTheAgentSentNotWhatWasRead) {
  // A misread form: the reading differs from the figures sent.
  const std::string ocr_id = text(
      "SELECT o.id FROM ocr_results o JOIN submissions s ON s.id = o.submission_id "
      "WHERE s.photo_url IS NOT NULL AND o.validation_passed = 0 ORDER BY o.id LIMIT 1");
  ASSERT_FALSE(ocr_id.empty());
  const json sent = json::parse(text(
      "SELECT s.form_data FROM ocr_results o JOIN submissions s ON s.id = o.submission_id "
      "WHERE o.id = '" + ocr_id + "'"));
  const json read = json::parse(
      text("SELECT extracted_data FROM ocr_results WHERE id = '" + ocr_id + "'"));

  // The ballot in its order.
  std::vector<std::string> ballot;
  ctx().db.with([&](Database::Connection& db) {
    auto rows = db.prepare(
        "SELECT c.name FROM candidates c JOIN submissions s ON s.race_id = c.race_id "
        "JOIN ocr_results o ON o.submission_id = s.id WHERE o.id = ? ORDER BY c.sort_order");
    rows.bind_all({ocr_id});
    while (rows.step()) ballot.push_back(rows.text_at(0));
  });
  // The reading supplies each candidate's read votes and party; a party missing from the reading
  // counts as empty.
  std::map<std::string, int64_t> reading;
  std::map<std::string, std::string> party;
  for (const auto& row : read["candidate_votes"]) {
    reading[row["candidate_name"]] = row["votes"];
    party[row["candidate_name"]] = row.value("party", "");
  }

  // Station details and parties must come from the reading, while candidate names follow ballot
  // order and vote figures come from what the agent sent. Totals are recomputed from those
  // figures: valid is their sum, and total cast adds the rejected ballots.
  const core::FormPhotoContent content = results::form_photo_content(ctx().db, ocr_id);
  EXPECT_EQ(content.station_name, read["station_name"]);
  EXPECT_EQ(content.station_code, read["station_code"]);
  EXPECT_EQ(content.ward, read["ward"]);
  EXPECT_EQ(content.registered_voters, read["registered_voters"]);
  EXPECT_FALSE(content.presiding_officer.empty());
  ASSERT_EQ(content.candidates.size(), ballot.size());
  int64_t valid = 0;
  bool differs = false;
  for (size_t i = 0; i < content.candidates.size(); ++i) {
    const auto& candidate = content.candidates[i];
    EXPECT_EQ(candidate.name, ballot[i]);
    EXPECT_EQ(candidate.party, party.at(candidate.name));
    // The -1 default makes a candidate absent from the sent form_data fail this check.
    EXPECT_EQ(candidate.votes, sent.value(candidate.name, int64_t{-1}));
    differs = differs || candidate.votes != reading.at(candidate.name);
    valid += candidate.votes;
  }
  EXPECT_TRUE(differs) << "the photo shows the misreading instead of the figures sent";
  EXPECT_EQ(content.valid_votes, valid);
  EXPECT_EQ(content.rejected_ballots, sent.value("rejected_ballots", int64_t{0}));
  EXPECT_EQ(content.total_votes_cast, valid + content.rejected_ballots);
  // The seed must be stable across calls, so the same OCR result always renders the same photo.
  EXPECT_EQ(results::form_photo_content(ctx().db, ocr_id).seed, content.seed);

  EXPECT_THROW(results::form_photo_content(ctx().db, "ocr-unknown"), std::out_of_range);
}

TEST_F(FormPhotoRoutes, AddressIsTheCredentialAndTheSecondRequestComesFromTheCache) {
  const std::string ocr_id = text(
      "SELECT o.id FROM ocr_results o JOIN submissions s ON s.id = o.submission_id "
      "WHERE s.photo_url IS NOT NULL ORDER BY o.id LIMIT 1");
  ASSERT_FALSE(ocr_id.empty());
  // The address is the prefix, the id, a dot, a MAC and an extension. Knowing the address is
  // enough to fetch the photo, without an access token.
  const std::string path = routes::form_photo_path(ctx(), ocr_id);
  EXPECT_EQ(path.rfind("/storage/v1/object/form-photo/" + ocr_id + ".", 0), 0u) << path;

  auto first = server_->client().Get(path);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200) << first->body;
  EXPECT_EQ(first->get_header_value("Content-Type"), "image/jpeg");
  // The response must carry a private Cache-Control and an ETag, and its body must decode at full
  // width.
  EXPECT_NE(first->get_header_value("Cache-Control").find("private"), std::string::npos);
  const std::string etag = first->get_header_value("ETag");
  EXPECT_FALSE(etag.empty());
  EXPECT_EQ(decode(first->body).width, core::kFormPhotoWidth);

  // Kept under the data folder; the next request is answered from that file.
  std::filesystem::path kept;
  // The cached file's name begins with the id and a dash. Overwriting that file proves the second
  // response is read from the cache, not drawn again.
  for (const auto& entry :
       std::filesystem::directory_iterator(server_->data_dir() / kFormPhotoCacheDir)) {
    if (entry.path().filename().string().rfind(ocr_id + "-", 0) == 0) kept = entry.path();
  }
  ASSERT_FALSE(kept.empty());
  {
    std::ofstream(kept, std::ios::binary | std::ios::trunc) << "kept bytes";
  }
  auto second = server_->client().Get(path);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 200);
  EXPECT_EQ(second->body, "kept bytes");
  std::filesystem::remove(kept);

  // A matching If-None-Match gets 304 with an empty body, even though the cached file has just
  // been removed.
  auto unchanged = server_->client().Get(path, {{"If-None-Match", etag}});
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->status, 304);
  EXPECT_TRUE(unchanged->body.empty());
}

TEST_F(FormPhotoRoutes, AnythingButTheExactAddressIsNotFound) {
  const std::string ocr_id = text(
      "SELECT o.id FROM ocr_results o JOIN submissions s ON s.id = o.submission_id "
      "WHERE s.photo_url IS NOT NULL ORDER BY o.id LIMIT 1");
  const std::string other_id = text(
      "SELECT o.id FROM ocr_results o JOIN submissions s ON s.id = o.submission_id "
      "WHERE s.photo_url IS NOT NULL ORDER BY o.id DESC LIMIT 1");
  const std::string no_photo_id = text(
      "SELECT o.id FROM ocr_results o JOIN submissions s ON s.id = o.submission_id "
      "WHERE s.photo_url IS NULL LIMIT 1");
  ASSERT_FALSE(ocr_id.empty());
  ASSERT_NE(ocr_id, other_id);
  const std::string prefix = "/storage/v1/object/form-photo/";
  const std::string path = routes::form_photo_path(ctx(), ocr_id);
  // The MAC is the 43 characters after the id and its dot.
  const std::string mac = path.substr(prefix.size() + ocr_id.size() + 1, 43);
  std::string flipped = mac;
  // Character 5 is changed to a different letter, so the MAC is one character off.
  flipped[5] = flipped[5] == 'A' ? 'B' : 'A';
  const std::string other_mac =
      routes::form_photo_path(ctx(), other_id).substr(prefix.size() + other_id.size() + 1, 43);

  // Every variation must give 404 and never an image: a tampered MAC, another id's MAC, an unknown
  // id with a correctly made MAC, a missing extension or MAC, and dot-dot ids either plain or
  // percent-encoded.
  std::vector<std::pair<std::string, std::string>> cases = {
      {"wrong mac", prefix + ocr_id + "." + flipped + ".jpg"},
      {"another id's mac", prefix + ocr_id + "." + other_mac + ".jpg"},
      {"unknown id with its own mac", routes::form_photo_path(ctx(), "ocr-nothing-here")},
      {"no extension", prefix + ocr_id + "." + mac},
      {"dot dot", prefix + ".." + "." + mac + ".jpg"},
      {"climbing out", prefix + "../public/" + ocr_id + "." + mac + ".jpg"},
      {"encoded slash", prefix + "x%2F..%2F" + ocr_id + "." + mac + ".jpg"},
      {"encoded dots", prefix + "%2e%2e%2f" + ocr_id + "." + mac + ".jpg"},
      {"no mac", prefix + ocr_id + ".jpg"},
  };
  // This case is added only when some submission was sent without a photo.
  if (!no_photo_id.empty()) {
    cases.emplace_back("sent without a photo", routes::form_photo_path(ctx(), no_photo_id));
  }
  for (const auto& [what, bad] : cases) {
    auto res = server_->client().Get(bad);
    ASSERT_TRUE(res) << what;
    EXPECT_EQ(res->status, 404) << what << ": " << bad;
    EXPECT_NE(res->get_header_value("Content-Type"), "image/jpeg") << what;
  }
  // form_photo_path refuses an empty id and ids that could climb out of the folder.
  EXPECT_THROW(routes::form_photo_path(ctx(), "../x"), std::invalid_argument);
  EXPECT_THROW(routes::form_photo_path(ctx(), ""), std::invalid_argument);
}

}  // namespace
}  // namespace tallyvane::testing
