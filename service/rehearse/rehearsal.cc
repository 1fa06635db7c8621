/*
 * Plays a counting day against a running campaign service and audits what the service stored.
 * run_rehearsal signs in and reads the stations, agents and first race. It records where the
 * campaign stood, then plans the day over the stations that have not reported. Day replays the
 * plan in time order: a dispatcher enqueues timed tasks for a pool of workers. Each form's photo
 * is uploaded first, then the form goes out directly or through a shared outbox sent in batches.
 * Side threads review readings, time dashboard requests, print progress and follow the dashboard
 * stream, and every outcome lands in the Ledger that the audit and the report read.
 */
#include "rehearse/rehearsal.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <iomanip>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "core/timefmt.h"
#include "rehearse/audit.h"
#include "rehearse/client.h"
#include "rehearse/ledger.h"
#include "rehearse/other_forms.h"
#include "rehearse/report.h"

namespace tallyvane::rehearse {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A full batch goes out as soon as it fills; a smaller one goes out only on a flush.
constexpr size_t kBatchSize = 25;
// Each call is tried at most this many times, which allows up to seven retries with back_off
// between them.
constexpr int kAttempts = 8;
constexpr int kRelays = 3;  // outbox devices sharing the sync sessions
// The chunk size asked for when a resumable upload starts, 512 KiB; the service's answer may set
// another.
constexpr int64_t kChunkBytes = 524288;

int64_t since_ms(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Retry when no answer arrived, on any 5xx, on 408 and on 429; every other status is final.
bool worth_retrying(const Answer& answer) {
  return !answer.answered() || answer.status >= 500 || answer.status == 408 || answer.status == 429;
}

// The wait doubles from 80 ms at the first retry (40 << 1) to 1280 ms at the fifth, and stays at
// 2000 ms from the sixth on.
void back_off(int attempt) {
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min(2000, 40 << attempt)));
}

// The bytes of a form photo: a JPEG frame around filler drawn from the
// client id, so every photo is distinct and of the planned size.
std::string photo_bytes(const PlannedForm& form) {
  // The photo is at least 16 bytes, so the four start bytes and the two end bytes never overlap.
  // Filler is written in whole eight-byte words, so when the size is not a multiple of eight the
  // last few bytes stay zero, apart from the final two. Seeding from the client id gives the same
  // form the same bytes on every call.
  std::string bytes(static_cast<size_t>(std::max<int64_t>(form.photo_bytes, 16)), '\0');
  std::mt19937_64 fill(std::hash<std::string>{}(form.client_id));
  for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    const uint64_t word = fill();
    std::memcpy(&bytes[i], &word, 8);
  }
  const unsigned char head[] = {0xFF, 0xD8, 0xFF, 0xE0};
  std::memcpy(bytes.data(), head, sizeof head);
  bytes[bytes.size() - 2] = static_cast<char>(0xFF);
  bytes[bytes.size() - 1] = static_cast<char>(0xD9);
  return bytes;
}

std::string path_of(const std::string& url) {
  const auto scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const auto slash = url.find('/', scheme + 3);
  return slash == std::string::npos ? "/" : url.substr(slash);
}

// index points into the plan's forms for form and resend tasks and into its incidents for incident
// tasks; flush ignores it.
struct Task {
  enum Kind { form, resend, incident, flush } kind;
  size_t index = 0;
};

// Holds one played day: the task queue the workers share, the outbox of forms waiting for a batch
// with one sync session per relay, and the photo URL each form is sent with. Each group has its
// own mutex, and results go to the ledger under the ledger's mutex.
class Day {
 public:
  Day(const RehearsalOptions& options, const DayPlan& plan, Ledger& ledger, std::string race_id,
      const std::string& token)
      : options_(options),
        plan_(plan),
        ledger_(ledger),
        race_id_(std::move(race_id)),
        token_(token),
        base_("/api/tallyvane/campaigns/" + options.campaign_id) {}

  void play(std::ostream& progress_out, const std::string& reviewer_token);

 private:
  Api api() const { return Api(options_.host, options_.port, token_); }
  void worker();
  void run_task(Api& api, const Task& task);
  std::optional<std::pair<std::string, std::string>> upload_photo(Api& api, size_t index);
  json entry_of(size_t index) const;
  void send_direct(Api& api, size_t index);
  void send_batch(Api& api, std::vector<std::pair<size_t, bool>> batch);
  void take_and_send(Api& api, bool partial);
  void report_incident(Api& api, size_t index);
  void acknowledge(size_t index, const json& record_or_entry, bool repeat);
  void review_pass(Api& reviewer);
  void stream(std::atomic<bool>& stop, httplib::Client& client);
  void enqueue(Task task);

  const RehearsalOptions& options_;
  const DayPlan& plan_;
  Ledger& ledger_;
  std::string race_id_;
  std::string token_;
  std::string base_;
  Clock::time_point start_ = Clock::now();

  std::mutex queue_mutex_;
  std::condition_variable queue_cv_, idle_cv_;
  std::deque<Task> queue_;
  // Counts tasks being run, so the drain in play can tell an idle day from one still working;
  // guarded by queue_mutex_ with queue_ and closing_.
  int busy_ = 0;
  bool closing_ = false;

  std::mutex outbox_mutex_;
  std::vector<std::pair<size_t, bool>> outbox_;  // form index, whether it is a repeat
  // The elapsed time when the oldest waiting form entered an empty outbox, or when a batch was
  // last taken; flush_if_stale measures the outbox's age from it.
  int64_t outbox_since_ms_ = 0;
  // The session id each relay got back from its last successful batch, sent with its next one;
  // empty until that relay first succeeds.
  std::string sessions_[kRelays];
  int next_relay_ = 0;
  // Used only by the reviewer thread and, after that thread is joined, by the final pass, so it
  // has no lock.
  std::set<std::string> reviewed_;
  mutable std::mutex photo_urls_mutex_;
  std::map<size_t, std::string> photo_urls_;  // form index -> the photo_url it is sent with
};

void Day::enqueue(Task task) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(task);
  }
  queue_cv_.notify_one();
}

// Each worker owns its Api. busy_ rises in the same locked step that pops a task, so play never
// sees an empty queue and no busy worker while a task is in flight. Once closing_ is set, a worker
// still takes every queued task and returns only when the queue is empty.
void Day::worker() {
  Api own = api();
  for (;;) {
    Task task;
    {
      std::unique_lock lock(queue_mutex_);
      queue_cv_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = queue_.front();
      queue_.pop_front();
      ++busy_;
    }
    run_task(own, task);
    {
      std::lock_guard lock(queue_mutex_);
      --busy_;
    }
    // Wakes the drain in play, which waits for an empty queue and no busy worker.
    idle_cv_.notify_all();
  }
}

void Day::run_task(Api& api, const Task& task) {
  switch (task.kind) {
    case Task::form: {
      const PlannedForm& form = plan_.forms[task.index];
      auto photo = upload_photo(api, task.index);
      // A form whose photo could not be uploaded is never sent; upload_photo has already recorded
      // why.
      if (!photo) return;
      {
        std::lock_guard lock(ledger_.mutex);
        ledger_.forms[task.index].photo_key = photo->first;
        // When the service gave no public URL, the object key stands in as photo_url, and entry_of
        // sends that same value.
        ledger_.forms[task.index].photo_url = photo->second.empty() ? photo->first : photo->second;
      }
      {
        std::lock_guard lock(photo_urls_mutex_);
        photo_urls_[task.index] = photo->second.empty() ? photo->first : photo->second;
      }
      if (form.channel == Channel::direct) {
        send_direct(api, task.index);
      } else {
        {
          std::lock_guard lock(outbox_mutex_);
          // Only a form entering an empty outbox sets the stamp, so the stale check measures the
          // oldest entry's wait.
          if (outbox_.empty()) outbox_since_ms_ = since_ms(start_);
          outbox_.emplace_back(task.index, false);
        }
        // Without a flush only whole batches go out; a remainder waits for more forms or for
        // flush_if_stale.
        take_and_send(api, false);
      }
      return;
    }
    case Task::resend: {
      {
        std::lock_guard lock(ledger_.mutex);
        if (!ledger_.forms[task.index].acked) return;  // nothing acknowledged to repeat
        // Only an acknowledged form is repeated, with the same client id and through the outbox,
        // so acknowledge can compare the second answer with the first.
        ledger_.forms[task.index].resent = true;
      }
      {
        std::lock_guard lock(outbox_mutex_);
        if (outbox_.empty()) outbox_since_ms_ = since_ms(start_);
        outbox_.emplace_back(task.index, true);
      }
      take_and_send(api, false);
      return;
    }
    case Task::incident:
      report_incident(api, task.index);
      return;
    case Task::flush:
      take_and_send(api, true);
      return;
  }
}

// Returns the object key and the photo URL, which may be empty, or nothing when the upload failed.
std::optional<std::pair<std::string, std::string>> Day::upload_photo(Api& api, size_t index) {
  const PlannedForm& form = plan_.forms[index];
  const std::string bytes = photo_bytes(form);
  const std::string filename = "form34a-" + form.client_id.substr(0, 8) + ".jpg";
  ledger_.photo_bytes += static_cast<int64_t>(bytes.size());
  // Runs a call up to kAttempts times, backing off between tries and counting each answered 5xx. A
  // final status returns at once; running out of tries records a failure and returns the last
  // answer.
  auto retrying = [&](const std::function<Answer()>& call, const char* what) -> Answer {
    Answer answer;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      if (attempt > 0) {
        ++ledger_.retries;
        back_off(attempt);
      }
      answer = call();
      if (answer.answered() && answer.status >= 500) ++ledger_.server_errors;
      if (!worth_retrying(answer)) return answer;
    }
    ledger_.fail(std::string(what) + " kept failing for " + form.client_id);
    return answer;
  };

  // Presigned path: ask for an upload URL, put the bytes to its path on this host, then confirm.
  // The confirmation's answer is not checked.
  if (form.photo == PhotoPath::presigned) {
    ++ledger_.photos_presigned;
    Answer presigned = retrying(
        [&] {
          return api.send("POST", base_ + "/uploads/presign",
                          {{"filename", filename},
                           {"content_type", "image/jpeg"},
                           {"station_id", form.station_id},
                           {"file_size_mb", static_cast<double>(bytes.size()) / 1048576.0}});
        },
        "presign");
    if (!presigned.ok()) return std::nullopt;
    const std::string key = presigned.body.value("object_key", "");
    const std::string target = path_of(presigned.body.value("upload_url", ""));
    Answer put = retrying(
        [&] {
          return api.put_bytes(target, bytes,
                               {{"Content-Type", "image/jpeg"}, {"x-upsert", "false"}}, false);
        },
        "photo upload");
    // 409: an earlier attempt stored the bytes although its answer was lost.
    if (!put.ok() && put.status != 409) {
      ledger_.fail("photo upload refused (" + std::to_string(put.status) + ") for " +
                   form.client_id);
      return std::nullopt;
    }
    retrying(
        [&] {
          return api.send("POST", base_ + "/uploads/confirm",
                          {{"object_key", key},
                           {"file_size", static_cast<int64_t>(bytes.size())},
                           {"station_id", form.station_id}});
        },
        "upload confirmation");
    return std::make_pair(key, presigned.body.value("public_url", ""));
  }

  ++ledger_.photos_resumable;
  Answer init = retrying(
      [&] {
        return api.send("POST", base_ + "/uploads/resumable/init",
                        {{"filename", filename},
                         {"content_type", "image/jpeg"},
                         {"station_id", form.station_id},
                         {"total_size", static_cast<int64_t>(bytes.size())},
                         {"chunk_size", kChunkBytes}});
      },
      "resumable upload start");
  if (!init.ok()) return std::nullopt;
  const std::string session = init.body.value("session_id", "");
  // The service's chunk size and count win over what was asked, and a missing total_chunks sends
  // no chunk at all. For 1,200,000 bytes at 524,288 per chunk, three chunks go out: two full ones
  // and a last one of 151,424 bytes, since substr stops at the end.
  const int64_t chunk = init.body.value("chunk_size", kChunkBytes);
  const int64_t chunks = init.body.value("total_chunks", int64_t{0});
  {
    std::lock_guard lock(ledger_.mutex);
    // Recorded before any chunk is sent, so the session is in the ledger even when the upload
    // later fails.
    ledger_.forms[index].upload_session = session;
  }
  const std::string upload = base_ + "/uploads/resumable/" + session;
  for (int64_t i = 0; i < chunks; ++i) {
    const auto from = static_cast<size_t>(i * chunk);
    const std::string part = bytes.substr(from, static_cast<size_t>(chunk));
    ++ledger_.chunks_sent;
    Answer sent = retrying(
        [&] {
          return api.put_bytes(
              upload + "/chunks/" + std::to_string(i), part,
              {{"Content-Type", "application/octet-stream"}, {"X-Upload-Chunk-Type", "image/jpeg"}},
              true);
        },
        "photo chunk");
    if (!sent.ok()) return std::nullopt;
  }
  Answer done = retrying([&] { return api.send("POST", upload + "/complete", json::object()); },
                         "upload completion");
  if (done.ok())
    return std::make_pair(done.body.value("object_key", ""), done.body.value("public_url", ""));
  // 409: an earlier completion went through although its answer was lost.
  Answer status = api.get(upload);
  // After a failed completion, one status request without retries decides. A completed session
  // counts as a lost answer and returns its key with no URL, so run_task sends the key as
  // photo_url.
  if (status.ok() && status.body.value("status", "") == "completed") {
    ++ledger_.answers_lost;
    return std::make_pair(status.body.value("object_key", ""), std::string());
  }
  ledger_.fail("photo upload could not be completed for " + form.client_id);
  return std::nullopt;
}

// photo_url is null when no URL was recorded for the form. queued_at is taken at each call, so it
// differs between batches but not between retries of one body.
json Day::entry_of(size_t index) const {
  const PlannedForm& form = plan_.forms[index];
  std::string photo;
  {
    std::lock_guard lock(photo_urls_mutex_);
    auto found = photo_urls_.find(index);
    if (found != photo_urls_.end()) photo = found->second;
  }
  return {{"agent_id", form.agent_id},
          {"station_id", form.station_id},
          {"campaign_race_id", race_id_},
          {"form_data", form.figures},
          {"photo_url", photo.empty() ? json(nullptr) : json(photo)},
          {"gps_lat", form.lat},
          {"gps_lng", form.lng},
          {"client_id", form.client_id},
          {"queued_at", iso_utc(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count())}};
}

// The server id comes from a string "server_id", or else from "id". Only the first acknowledgement
// is stored: a later answer for the same form is compared with it, and any mismatch is written to
// resend_problem. The repeat flag counts a first acknowledgement that the service reported as
// stored earlier.
void Day::acknowledge(size_t index, const json& answer, bool repeat) {
  std::lock_guard lock(ledger_.mutex);
  FormOutcome& outcome = ledger_.forms[index];
  const std::string server_id = answer.contains("server_id") && answer["server_id"].is_string()
                                    ? answer["server_id"].get<std::string>()
                                    : answer.value("id", "");
  const int64_t sequence = answer.value("sequence", int64_t{0});
  if (outcome.acked) {
    if (outcome.server_id != server_id || outcome.sequence != sequence) {
      outcome.resend_problem = "the repeat was answered with " + server_id + " #" +
                               std::to_string(sequence) + " instead of " + outcome.server_id +
                               " #" + std::to_string(outcome.sequence);
    }
    return;
  }
  outcome.acked = true;
  outcome.server_id = server_id;
  outcome.sequence = sequence;
  outcome.ack_ms = since_ms(start_);
  // Lets review_pass map the service's submission id back to the form's index.
  ledger_.by_server_id[server_id] = index;
  if (repeat) ++ledger_.repeats_acknowledged;
}

void Day::send_direct(Api& api, size_t index) {
  // The body is built once, so every retry sends the same entry with the same client id. A 201
  // means stored now; a 200 means the service already had the entry.
  const json body = entry_of(index);
  ++ledger_.direct_sent;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) {
      ++ledger_.retries;
      back_off(attempt);
    }
    Answer answer = api.send("POST", base_ + "/submissions", body);
    if (answer.status == 201 || answer.status == 200) {
      // 200 after a failed attempt: the first one was stored, its answer lost.
      if (answer.status == 200 && attempt > 0) ++ledger_.answers_lost;
      acknowledge(index, answer.body, answer.status == 200);
      return;
    }
    if (answer.answered() && answer.status >= 500) ++ledger_.server_errors;
    if (!worth_retrying(answer)) {
      std::lock_guard lock(ledger_.mutex);
      // A final refusal keeps the service's error message, or the first 200 characters of the body
      // when there is none.
      ledger_.forms[index].refused = answer.body.value("error", answer.text.substr(0, 200));
      return;
    }
  }
  ledger_.fail("direct submission kept failing for " + plan_.forms[index].client_id);
}

void Day::send_batch(Api& api, std::vector<std::pair<size_t, bool>> batch) {
  json entries = json::array();
  for (const auto& [index, repeat] : batch) entries.push_back(entry_of(index));
  int relay = 0;
  json body = {{"submissions", entries}};
  {
    std::lock_guard lock(outbox_mutex_);
    // Batches take the relays in turn: the first four use relays 0, 1, 2, 0, and each sends the
    // session id its relay's previous batch got back.
    relay = next_relay_++ % kRelays;
    if (!sessions_[relay].empty()) body["session_id"] = sessions_[relay];
  }
  ++ledger_.batches_sent;
  ledger_.batch_entries += static_cast<int64_t>(batch.size());
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) {
      ++ledger_.retries;
      back_off(attempt);
    }
    Answer answer = api.send("POST", base_ + "/submissions/sync", body);
    if (answer.ok() && answer.body.is_object()) {
      const std::string session = answer.body.value("session_id", "");
      {
        std::lock_guard lock(outbox_mutex_);
        sessions_[relay] = session;
      }
      {
        std::lock_guard lock(ledger_.mutex);
        ledger_.sync_sessions.insert(session);
      }
      std::map<std::string, json> results;
      // Results are keyed by client id, so a later result with the same id replaces an earlier
      // one; an entry with no result at all is recorded as a failure.
      for (const json& result : answer.body.value("results", json::array())) {
        results[result.value("client_id", "")] = result;
      }
      bool lost = false;
      for (const auto& [index, repeat] : batch) {
        const PlannedForm& form = plan_.forms[index];
        auto found = results.find(form.client_id);
        if (found == results.end()) {
          ledger_.fail("no result for " + form.client_id + " in a sync batch");
          continue;
        }
        const std::string status = found->second.value("status", "");
        if (status == "synced" || status == "already_synced") {
          // An original answered "already_synced" was stored by an earlier attempt whose answer
          // was lost; this counts once per batch and only after a retry.
          if (status == "already_synced" && !repeat) lost = true;
          // A repeat must come back "already_synced"; "synced" means the service stored the same
          // client id a second time.
          if (repeat && status != "already_synced") {
            std::lock_guard lock(ledger_.mutex);
            ledger_.forms[index].resend_problem = "a repeat was stored again";
          }
          acknowledge(index, found->second, status == "already_synced" && !repeat);
        } else {
          std::lock_guard lock(ledger_.mutex);
          ledger_.forms[index].refused = found->second.value("error", status);
        }
      }
      if (lost && attempt > 0) ++ledger_.answers_lost;
      return;
    }
    if (answer.answered() && answer.status >= 500) ++ledger_.server_errors;
    if (!worth_retrying(answer)) {
      ledger_.fail("a sync batch was refused (" + std::to_string(answer.status) +
                   "): " + answer.text.substr(0, 200));
      return;
    }
  }
  ledger_.fail("a sync batch kept failing");
}

void Day::take_and_send(Api& api, bool partial) {
  for (;;) {
    std::vector<std::pair<size_t, bool>> batch;
    {
      std::lock_guard lock(outbox_mutex_);
      // Returns at once when fewer than 25 wait, unless this is a flush with anything waiting.
      // With 60 waiting, a plain call sends 25 and 25 and leaves 10, while a flush sends 25, 25
      // and 10.
      if (outbox_.size() < kBatchSize && !(partial && !outbox_.empty())) return;
      const size_t n = std::min(kBatchSize, outbox_.size());
      batch.assign(outbox_.begin(), outbox_.begin() + static_cast<long>(n));
      outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<long>(n));
      // Taking a batch restarts the stale clock, so what stays behind waits a full batch_wait
      // before a flush.
      outbox_since_ms_ = since_ms(start_);
    }
    send_batch(api, std::move(batch));
  }
}

void Day::report_incident(Api& api, size_t index) {
  const PlannedIncident& incident = plan_.incidents[index];
  json body = {{"client_id", incident.client_id},
               {"station_id", incident.station_id},
               {"agent_id", incident.agent_id},
               {"incident_type", incident.incident_type},
               {"severity", incident.severity},
               {"title", incident.title},
               {"description", "Reported by the field agent during the count."},
               {"custom_fields", {{"voters_affected", static_cast<int64_t>(index % 7) * 15}}}};
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) {
      ++ledger_.retries;
      back_off(attempt);
    }
    Answer answer = api.send("POST", base_ + "/incidents", body);
    if (answer.status == 201 || answer.status == 200) {
      // 200 after a failed attempt: the first one was stored, its answer lost.
      if (answer.status == 200 && attempt > 0) ++ledger_.answers_lost;
      // A 200 or 201 both count as a report sent and add one to the tally for the incident's type.
      ++ledger_.incidents_sent;
      std::lock_guard lock(ledger_.mutex);
      ++ledger_.incidents_by_type[incident.incident_type];
      return;
    }
    if (answer.answered() && answer.status >= 500) ++ledger_.server_errors;
    if (!worth_retrying(answer)) {
      ledger_.fail("incident refused (" + std::to_string(answer.status) +
                   "): " + answer.text.substr(0, 200));
      return;
    }
  }
  ledger_.fail("incident report kept failing");
}

// The reviewer works through the forms the reader could not vouch for:
// most are confirmed with the figures on the paper form, some rejected.
void Day::review_pass(Api& reviewer) {
  // Lists up to 1000 readings waiting for manual review, from this campaign and possibly from
  // earlier days.
  Answer list = reviewer.get("/api/ocr/campaigns/" + options_.campaign_id +
                             "/results?status=manual_review&limit=1000");
  if (!list.ok()) return;
  for (const json& result : list.body.value("results", json::array())) {
    const std::string id = result.value("id", "");
    const std::string submission = result.value("submission_id", "");
    if (reviewed_.count(id)) continue;
    size_t index = 0;
    {
      std::lock_guard lock(ledger_.mutex);
      auto found = ledger_.by_server_id.find(submission);
      // A reading whose submission the day has not acknowledged is skipped without being marked,
      // so a later pass can take it once the form is acknowledged.
      if (found == ledger_.by_server_id.end()) continue;
      index = found->second;
    }
    // Marked before the decision is sent, so a refused decision is not tried again.
    reviewed_.insert(id);
    const PlannedForm& form = plan_.forms[index];
    // About one form in eight, chosen by the hash of its client id, is rejected; the rest are
    // confirmed with the planned figures as corrections.
    const bool reject = std::hash<std::string>{}(form.client_id) % 8 == 0;
    Answer decided = reject ? reviewer.send("PUT", "/api/ocr/results/" + id + "/reject",
                                            {{"reason", "The photo does not show a signed form."}})
                            : reviewer.send("PUT", "/api/ocr/results/" + id + "/confirm",
                                            {{"corrections", form.figures}});
    if (decided.ok()) {
      std::lock_guard lock(ledger_.mutex);
      ledger_.forms[index].decision = reject ? "rejected" : "confirmed";
      reject ? ++ledger_.decisions_rejected : ++ledger_.decisions_confirmed;
    } else if (decided.status != 409) {
      ledger_.fail("review decision refused (" + std::to_string(decided.status) +
                   "): " + decided.text.substr(0, 200));
    }
  }
}

void Day::stream(std::atomic<bool>& stop, httplib::Client& client) {
  std::string buffer;
  client.Get(base_ + "/dashboard/stream?access_token=" + token_,
             [&](const char* data, size_t length) {
               buffer.append(data, length);
               // Events are separated by a blank line; the data after the first "data: " is
               // parsed, and only snapshot messages are kept.
               for (size_t end; (end = buffer.find("\n\n")) != std::string::npos;) {
                 const std::string event = buffer.substr(0, end);
                 buffer.erase(0, end + 2);
                 const auto at = event.find("data: ");
                 if (at == std::string::npos) continue;
                 json message = json::parse(event.substr(at + 6), nullptr, false);
                 if (!message.is_object() || message.value("type", "") != "snapshot") continue;
                 const int64_t total = message["payload"]["submissions"].value("total", int64_t{0});
                 std::lock_guard lock(ledger_.mutex);
                 // Each snapshot records the elapsed time and the submission total, which the
                 // catch-up at the end of play waits on.
                 ledger_.stream_events.emplace_back(since_ms(start_), total);
               }
               // Returning false ends the request, but only when the next chunk arrives; play also
               // stops the client for that reason.
               return !stop.load();
             });
}

void Day::play(std::ostream& progress_out, const std::string& reviewer_token) {
  // The dashboard stream, as an open console watches it.
  std::atomic<bool> stop_stream{false};
  httplib::Client stream_client(options_.host, options_.port);
  // A long read timeout keeps a quiet stream from being dropped between snapshots.
  stream_client.set_read_timeout(120);
  std::thread streamer([&] { stream(stop_stream, stream_client); });

  // The day's clock restarts here, so every due_ms counts from the moment the workers start.
  start_ = Clock::now();
  std::vector<std::thread> workers;
  for (int i = 0; i < std::max(1, options_.workers); ++i)
    workers.emplace_back([this] { worker(); });

  // The reviewer and the progress line.
  std::atomic<bool> day_over{false};
  std::thread reviewer_thread([&] {
    Api reviewer(options_.host, options_.port, reviewer_token);
    // The review period is a twelfth of the day, kept between 300 ms and 5 s: a 60 s day reviews
    // every 5 s, a 12 s day every second.
    const auto every = std::chrono::milliseconds(std::clamp<int64_t>(plan_.day_ms / 12, 300, 5000));
    while (!day_over.load()) {
      std::this_thread::sleep_for(every);
      if (!reviewer_token.empty()) review_pass(reviewer);
    }
  });
  std::thread progress_thread([&] {
    Api watcher = api();
    int tick = 0;
    while (!day_over.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      // Every eighth 250 ms tick, about every 2 s, one dashboard request is timed; only answered
      // requests are kept.
      if (++tick % 8 == 0) {
        const auto before = Clock::now();
        Answer snapshot = watcher.get(base_ + "/dashboard");
        const double took =
            std::chrono::duration<double, std::milli>(Clock::now() - before).count();
        if (snapshot.ok()) {
          std::lock_guard lock(ledger_.mutex);
          ledger_.snapshot_request_ms.push_back(took);
        }
      }
      if (!options_.progress) continue;
      int64_t acked = 0;
      {
        std::lock_guard lock(ledger_.mutex);
        for (const FormOutcome& form : ledger_.forms) acked += form.acked ? 1 : 0;
      }
      const int64_t elapsed = since_ms(start_);
      const double hours =
          plan_.day_ms > 0
              ? std::min(1.0, static_cast<double>(elapsed) / static_cast<double>(plan_.day_ms)) *
                    options_.plan.day_hours
              : 0;
      // The shown clock starts at 17:00 and moves through day_hours as the day goes by: halfway
      // through a 6 hour day shows 20:00. It wraps past midnight, and it stays at the end once the
      // real day runs long.
      const int clock_minutes = (17 * 60 + static_cast<int>(hours * 60)) % (24 * 60);
      progress_out << "\r  " << std::setfill('0') << std::setw(2) << clock_minutes / 60 << ':'
                   << std::setw(2) << clock_minutes % 60 << std::setfill(' ') << "  " << acked
                   << '/' << plan_.forms.size() << " forms acknowledged · "
                   << ledger_.batches_sent.load() << " batches · " << ledger_.incidents_sent.load()
                   << " incidents · " << ledger_.decisions_confirmed + ledger_.decisions_rejected
                   << " reviewed · " << ledger_.retries.load() << " retries   " << std::flush;
    }
  });

  // The day's events in time order.
  struct Event {
    int64_t due_ms;
    Task task;
  };
  std::vector<Event> events;
  for (size_t i = 0; i < plan_.forms.size(); ++i) {
    events.push_back({plan_.forms[i].due_ms, {Task::form, i}});
    if (plan_.forms[i].resend_ms >= 0)
      events.push_back({plan_.forms[i].resend_ms, {Task::resend, i}});
  }
  for (size_t i = 0; i < plan_.incidents.size(); ++i) {
    events.push_back({plan_.incidents[i].due_ms, {Task::incident, i}});
  }
  // The stable sort keeps equal due times in insertion order: forms and their repeats before
  // incidents.
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.due_ms < b.due_ms; });
  // A partial batch waits at most this long for company.
  const int64_t batch_wait = std::clamp<int64_t>(plan_.day_ms / 200, 100, 2000);
  auto flush_if_stale = [&] {
    bool stale = false;
    {
      std::lock_guard lock(outbox_mutex_);
      stale = !outbox_.empty() && since_ms(start_) - outbox_since_ms_ >= batch_wait;
      if (stale) outbox_since_ms_ = since_ms(start_);
    }
    if (stale) enqueue({Task::flush, 0});
  };
  for (const Event& event : events) {
    // An event already due is enqueued at once. Otherwise the dispatcher sleeps in slices of at
    // most 20 ms, checking the outbox's age on each slice.
    while (since_ms(start_) < event.due_ms) {
      flush_if_stale();
      std::this_thread::sleep_for(
          std::chrono::milliseconds(std::min<int64_t>(20, event.due_ms - since_ms(start_))));
    }
    enqueue(event.task);
  }
  // Drain: everything queued is sent, then what waits in the outbox.
  for (;;) {
    {
      // The drain waits in 50 ms steps for an empty queue and no busy worker; a timeout with work
      // still outstanding loops back.
      std::unique_lock lock(queue_mutex_);
      idle_cv_.wait_for(lock, std::chrono::milliseconds(50),
                        [&] { return queue_.empty() && busy_ == 0; });
      if (!(queue_.empty() && busy_ == 0)) continue;
    }
    bool waiting = false;
    {
      std::lock_guard lock(outbox_mutex_);
      waiting = !outbox_.empty();
    }
    if (!waiting) break;
    // A flush sends the outbox's remainder, and the loop goes on until both the queue and the
    // outbox are empty.
    enqueue({Task::flush, 0});
  }
  {
    std::lock_guard lock(queue_mutex_);
    // closing_ is set only after the drain, so no worker exits while tasks are still coming.
    closing_ = true;
  }
  queue_cv_.notify_all();
  for (auto& worker : workers) worker.join();

  // The reviewer and progress threads stop only after the workers. One last review pass then
  // covers forms acknowledged in the final moments.
  day_over = true;
  reviewer_thread.join();
  progress_thread.join();
  if (!reviewer_token.empty()) {
    Api reviewer(options_.host, options_.port, reviewer_token);
    review_pass(reviewer);
  }
  if (options_.progress) progress_out << "\n";

  // Let the stream catch up with the last acknowledged form (at most 15 s).
  int64_t last = 0;
  {
    std::lock_guard lock(ledger_.mutex);
    // The stream has caught up once a snapshot's total reaches the highest sequence acknowledged.
    // The wait is at most 300 × 50 ms = 15 s.
    for (const FormOutcome& form : ledger_.forms) last = std::max(last, form.sequence);
  }
  for (int i = 0; i < 300; ++i) {
    {
      std::lock_guard lock(ledger_.mutex);
      if (!ledger_.stream_events.empty() && ledger_.stream_events.back().second >= last) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  stop_stream = true;
  // Stopping the client ends a read that is blocked waiting for data, so the join returns.
  stream_client.stop();
  streamer.join();
}

}  // namespace

// Returns 1 when the setup fails, and otherwise 1 when the audit found differences or the day
// recorded errors.
int run_rehearsal(const RehearsalOptions& options, std::ostream& out, std::ostream& progress_out) {
  Api admin(options.host, options.port);
  std::string error;
  if (admin.sign_in("admin@tallyvane.test", error).empty()) {
    out << "rehearse: could not sign in as the administrator: " << error << "\n";
    return 1;
  }
  Api reviewer(options.host, options.port);
  std::string reviewer_error;
  // A failed reviewer sign-in does not stop the day: the empty token turns off review passes, and
  // the reason is printed.
  const std::string reviewer_token = reviewer.sign_in("reviewer@tallyvane.test", reviewer_error);

  const std::string base = "/api/tallyvane/campaigns/" + options.campaign_id;
  Answer stations = admin.get(base + "/stations");
  Answer agents = admin.get(base + "/agents");
  Answer races = admin.get(base + "/races");
  if (!stations.ok() || !agents.ok() || !races.ok() ||
      races.body.value("races", json::array()).empty()) {
    out << "rehearse: could not read the campaign " << options.campaign_id << " ("
        << stations.status << ", " << agents.status << ", " << races.status << ")\n";
    return 1;
  }
  // Only the campaign's first race is rehearsed.
  const std::string race_id = races.body["races"][0].value("id", "");
  Answer ballot = admin.get(base + "/races/" + race_id + "/candidates");
  std::vector<std::string> candidates;
  for (const json& candidate : ballot.body.value("candidates", json::array())) {
    candidates.push_back(candidate.value("name", ""));
  }
  AuditInput audit_input;
  audit_input.campaign_id = options.campaign_id;
  audit_input.workers = options.workers;
  std::vector<StationInfo> register_;
  for (const json& s : stations.body.value("stations", json::array())) {
    StationInfo info;
    info.id = s.value("station_id", int64_t{0});
    info.registered = s.value("registered_voters", int64_t{0});
    info.centre_id = s.value("reg_centre_id", int64_t{0});
    info.county_id = s.value("county_id", int64_t{0});
    info.lat = s.value("lat", 0.0);
    info.lng = s.value("lng", 0.0);
    if (s.contains("assigned_agent_id") && s["assigned_agent_id"].is_string()) {
      info.agent_id = s["assigned_agent_id"].get<std::string>();
    }
    register_.push_back(info);
    audit_input.register_[info.id] = info;
  }
  std::vector<std::string> agent_ids;
  for (const json& a : agents.body.value("agents", json::array()))
    agent_ids.push_back(a.value("id", ""));
  if (register_.empty() || agent_ids.empty() || candidates.empty()) {
    out << "rehearse: the campaign needs stations, agents and a ballot\n";
    return 1;
  }
  // Where the campaign stands before the day, so that the audit judges only
  // what the day changed.
  audit_input.race_id = race_id;
  Answer before = admin.get("/api/ocr/campaigns/" + options.campaign_id + "/results?limit=1");
  // These before-values let the audit judge only what the day changed.
  audit_input.results_before = before.body.value("total", int64_t{0});
  Answer snapshot = admin.get(base + "/dashboard");
  audit_input.pending_conflicts_before = snapshot.body.value("pending_conflicts", int64_t{0});
  // Submissions not yet synced before the day: the total less those synced.
  audit_input.unsynced_before = snapshot.body["submissions"].value("total", int64_t{0}) -
                                snapshot.body["submissions"].value("synced", int64_t{0});
  Answer map = admin.get(base + "/map/stations?limit=10000&race=" + race_id);
  for (const json& station : map.body.value("stations", json::array())) {
    if (station.value("reported", false)) {
      audit_input.reported_before.insert(station.value("station_id", int64_t{0}));
    }
  }

  // Readings still open before the day: the sum of the pending and processing totals.
  for (const char* status : {"pending", "processing"}) {
    Answer open = admin.get("/api/ocr/campaigns/" + options.campaign_id +
                            "/results?limit=1&status=" + status);
    audit_input.readings_open_before += open.body.value("total", int64_t{0});
  }
  // The day belongs to the stations that have not reported yet.
  std::erase_if(register_, [&](const StationInfo& station) {
    return audit_input.reported_before.count(station.id) > 0;
  });
  if (register_.empty()) {
    out << "rehearse: every station of " << options.campaign_id << " has reported already\n";
    return 1;
  }
  DayPlan plan = plan_day(register_, agent_ids, candidates, options.plan);
  Ledger ledger(plan);
  {
    std::set<std::string> offline;
    for (const PlannedForm& form : plan.forms) {
      // Offline forms of one agent that share a due time count as one burst.
      if (form.offline) offline.insert(form.agent_id + "@" + std::to_string(form.due_ms));
    }
    ledger.offline_bursts = static_cast<int64_t>(offline.size());
  }
  out << "Rehearsing a counting day for " << options.campaign_id << ": "
      << std::min<size_t>(static_cast<size_t>(options.plan.stations), register_.size())
      << " stations, " << plan.forms.size() << " forms, " << plan.incidents.size()
      << " incidents over " << options.plan.day_hours << " hours at speed " << options.plan.speed
      << " (" << plan.day_ms / 1000.0 << " s)\n";
  if (reviewer_token.empty()) out << "  (no reviewer: " << reviewer_error << ")\n";
  out << std::flush;

  const auto day_start = Clock::now();
  Day day(options, plan, ledger, race_id, admin.token());
  day.play(progress_out, reviewer_token);
  const double day_seconds = std::chrono::duration<double>(Clock::now() - day_start).count();
  // The other client's forms join only after the day and before the audit; a missing or bad file
  // becomes a ledger error.
  if (!options.other_forms_path.empty()) {
    if (options.progress) progress_out << "Waiting for the other client's forms …\n";
    const std::string problem =
        add_other_forms(options.other_forms_path, options.other_forms_wait_s, plan, ledger);
    if (!problem.empty()) ledger.fail(problem);
  }

  const auto audit_start = Clock::now();
  AuditResult audit = audit_day(admin, ledger, audit_input);
  const double audit_seconds = std::chrono::duration<double>(Clock::now() - audit_start).count();

  // The plain snapshot request, measured again now the day is done.
  for (int i = 0; i < 10; ++i) {
    const auto t = Clock::now();
    if (admin.get(base + "/dashboard").ok()) {
      ledger.snapshot_request_ms.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
  }
  out << format_report(ledger, audit, options, day_seconds, audit_seconds);
  // The exit code is 0 only when the audit found no differences and the day recorded no error.
  return audit.differences.empty() && ledger.errors.empty() ? 0 : 1;
}

}  // namespace tallyvane::rehearse
