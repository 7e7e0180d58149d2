#include "quarnel/questions/metrics_question_engine.h"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/env.h"
#include "base/number.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "quarnel/questions/context_follow_up.h"
#include "quarnel/questions/metrics_answer.h"
#include "quarnel/questions/metrics_query_plan.h"
#include "quarnel/questions/nl_session_context.h"
#include "quarnel/questions/topic_match.h"
#include "quarnel/questions/topic_retrieval_info.h"
#include "quarnel/storage/site_findings.h"
#include "quarnel/storage/sqlite_handle.h"

namespace tarvelin::questions {
namespace {

using storage::DbError;
using storage::DbResult;
using storage::SqliteStatement;

// The topic scan reads each page-vector row of the session once, so each page is listed at
// most once. With a TTFB floor it also reads the highest TTFB among the page's stored outputs:
// a page stores its complete analysis, which holds the TTFB, and often its warnings beside it,
// and joining the outputs would read the page once per output. The unary "+" keeps the planner
// on the URL index: every page of a session shares its session id, so looking pages up by
// session would scan the whole session once per vector row. Site findings are left out: the
// origin's field data is stored under the home page's URL, and its TTFB is not the page's.
const std::string& topic_scan(bool with_ttfb) {
  static const std::string with =
      "SELECT pv.url, pv.title, (SELECT MAX(CAST(json_extract(ao.output_data, '$.ttfb_millis') "
      "AS INTEGER)) FROM pages p JOIN analyzer_outputs ao ON ao.page_id = p.id WHERE p.url = "
      "pv.url AND +p.crawl_session_id = pv.crawl_session_id AND " +
      std::string(storage::kPageIsNotSiteFindingSql) +
      ") FROM page_vectors pv WHERE pv.crawl_session_id = ?1";
  static const std::string without =
      "SELECT pv.url, pv.title, NULL FROM page_vectors pv WHERE pv.crawl_session_id = ?1";
  return with_ttfb ? with : without;
}
constexpr std::string_view kCompareScan =
    "SELECT pv.url, pv.title FROM page_vectors pv WHERE pv.crawl_session_id = ?1";
constexpr std::string_view kTableExists =
    "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1)";
constexpr std::string_view kStartUrls = "SELECT start_url FROM crawl_metadata";

DbError query_error(std::string message) {
  return DbError(DbError::Kind::kSqlite, std::move(message));
}

float env_f32(std::string_view name, float fallback) {
  const std::optional<std::string> text = base::env_get(name);
  if (!text || !base::is_valid_utf8(*text)) return fallback;
  return base::parse_strict_f32(*text).value_or(fallback);
}

TopicThresholds read_thresholds() {
  TopicThresholds thresholds;
  thresholds.match_threshold = env_f32("DISPATCHER_TOPIC_MATCH_THRESHOLD", 0.55f);
  thresholds.vector_threshold = env_f32("DISPATCHER_TOPIC_VECTOR_THRESHOLD", 0.60f);
  thresholds.rerank_bonus = env_f32("DISPATCHER_TOPIC_RERANK_BONUS", 0.08f);
  return thresholds;
}

bool host_matches_domain(std::string_view domain, std::string_view host) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.substr(host.size() - domain.size()) == domain &&
         host[host.size() - domain.size() - 1] == '.';
}

// One question's connection to the crawl database, which writes nothing: the connection is
// query-only and refuses any statement that would change the file, whatever its text holds.
// It is opened for writing all the same (never creating the file): reading a WAL database
// makes SQLite create its -wal and -shm files, and only a connection that may write removes
// them again when it closes as the last one, so a question leaves the folder as it found it.
class QuestionDatabase {
 public:
  static DbResult<QuestionDatabase> open(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
      return query_error("database path holds a NUL byte");
    }
    sqlite3* db = nullptr;
    const int code =
        sqlite3_open_v2(std::string(path).c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    storage::SqliteConnection connection(db);
    if (code != SQLITE_OK) {
      if (db == nullptr) return query_error(sqlite3_errstr(code));
      return storage::sqlite_error(db, code);
    }
    const int query_only = sqlite3_exec(db, "PRAGMA query_only = ON", nullptr, nullptr, nullptr);
    if (query_only != SQLITE_OK) return storage::sqlite_error(db, query_only);
    return QuestionDatabase(std::move(connection));
  }

  // Prepares a reading statement and binds `values` to ?1, ?2, ...; the statement must take
  // exactly that many parameters.
  template <typename... Values>
  DbResult<SqliteStatement> query(std::string_view sql, const Values&... values) const {
    auto statement = SqliteStatement::prepare(connection_.get(), sql);
    if (!statement) return std::move(statement).error();
    if (!statement->is_read_only()) {
      return query_error("refused a statement that would change the database");
    }
    constexpr int kGiven = sizeof...(Values);
    if (statement->parameter_count() != kGiven) {
      return query_error("wrong number of parameters: the statement takes " +
                         std::to_string(statement->parameter_count()) + ", " +
                         std::to_string(kGiven) + " given");
    }
    if constexpr (kGiven > 0) {
      if (auto bound = statement->bind_all(values...); !bound) return std::move(bound).error();
    }
    return statement;
  }

  // The plan's statement with ?1 = session id and, when the plan has a page filter, ?2 = it.
  DbResult<SqliteStatement> plan_query(const MetricsQueryPlan& plan,
                                       std::string_view session_id) const {
    if (plan.page_filter) return query(plan.sql, session_id, *plan.page_filter);
    return query(plan.sql, session_id);
  }

  DbResult<bool> table_exists(std::string_view table) const {
    auto statement = query(kTableExists, table);
    if (!statement) return std::move(statement).error();
    auto row = single_row(*statement);
    if (!row) return std::move(row).error();
    auto value = statement->row().int64(0);
    if (!value) return std::move(value).error();
    return *value == 1;
  }

  // Steps to the first row; no row is an error.
  static storage::DbStatus single_row(SqliteStatement& statement) {
    auto has_row = statement.step();
    if (!has_row) return std::move(has_row).error();
    if (!*has_row) return query_error("query returned no rows");
    return {};
  }

 private:
  explicit QuestionDatabase(storage::SqliteConnection connection)
      : connection_(std::move(connection)) {}

  storage::SqliteConnection connection_;
};

// Runs the statement and appends one JSON value per row, built by `read` (which may fail).
template <typename ReadRow>
DbResult<nlohmann::json> collect_rows(DbResult<SqliteStatement> statement, ReadRow read) {
  if (!statement) return std::move(statement).error();
  nlohmann::json rows = nlohmann::json::array();
  for (;;) {
    auto has_row = statement->step();
    if (!has_row) return std::move(has_row).error();
    if (!*has_row) return rows;
    auto value = read(statement->row());
    if (!value) return std::move(value).error();
    rows.push_back(std::move(value).value());
  }
}

// The lower-cased URL and title, the text topics are matched against.
std::string row_text(std::string_view url, std::string_view title) {
  std::string text = base::to_lower(url);
  text += ' ';
  text += base::to_lower(title);
  return text;
}

// The page filter as the scans apply it: its "%" ends stripped, a plain substring test.
std::optional<std::string_view> scan_filter(const MetricsQueryPlan& plan) {
  if (!plan.page_filter) return std::nullopt;
  std::string_view filter = *plan.page_filter;
  while (!filter.empty() && filter.front() == '%') filter.remove_prefix(1);
  while (!filter.empty() && filter.back() == '%') filter.remove_suffix(1);
  return filter;
}

class PlanExecution {
 public:
  PlanExecution(const QuestionDatabase& db, const MetricsQueryPlan& plan,
                std::string_view session_id)
      : db_(db), plan_(plan), session_id_(session_id) {}

  DbResult<MetricsResult> run() {
    const std::string_view metric = plan_.metric;
    if (metric == kTopicPages) return topic_pages();
    if (metric == kCompareTopicPageCounts) return compare_topics();
    if (metric == kPageCountTrend) return rows(db_.query(plan_.sql), trend_row);
    if (metric == kCrawledPagesList) return rows(db_.plan_query(plan_, session_id_), url_row);
    if (metric == kTopNSlowestTtfbPages) {
      return rows(db_.plan_query(plan_, session_id_), ttfb_row);
    }
    if (metric == kLastCrawledWebsite) return last_crawled_website();
    if (metric == kCrawlCountForDomain) return crawl_count_for_domain();
    if (metric == kAvgWebVitalsScore) return MetricsResult{average_score(), nullptr, false};
    return count();
  }

 private:
  static DbResult<nlohmann::json> trend_row(const storage::SqliteRow& row) {
    auto session = row.text(0);
    if (!session) return std::move(session).error();
    auto count = row.int64(1);
    if (!count) return std::move(count).error();
    return nlohmann::json{{"crawl_session_id", *session}, {"page_count", *count}};
  }
  static DbResult<nlohmann::json> url_row(const storage::SqliteRow& row) {
    auto url = row.text(0);
    if (!url) return std::move(url).error();
    return nlohmann::json{{"url", *url}};
  }
  static DbResult<nlohmann::json> ttfb_row(const storage::SqliteRow& row) {
    auto url = row.text(0);
    if (!url) return std::move(url).error();
    auto ttfb = row.int64(1);
    if (!ttfb) return std::move(ttfb).error();
    return nlohmann::json{{"url", *url}, {"ttfb_millis", *ttfb}};
  }

  template <typename ReadRow>
  static DbResult<MetricsResult> rows(DbResult<SqliteStatement> statement, ReadRow read) {
    auto value = collect_rows(std::move(statement), read);
    if (!value) return std::move(value).error();
    return MetricsResult{std::move(value).value(), nullptr, false};
  }

  DbResult<MetricsResult> count() {
    auto statement = db_.plan_query(plan_, session_id_);
    if (!statement) return std::move(statement).error();
    if (auto row = QuestionDatabase::single_row(*statement); !row) return std::move(row).error();
    auto value = statement->row().int64(0);
    if (!value) return std::move(value).error();
    return MetricsResult{*value, nullptr, false};
  }

  // Any failure of the statement, a null average included, answers null.
  nlohmann::json average_score() {
    auto statement = db_.plan_query(plan_, session_id_);
    if (!statement || !QuestionDatabase::single_row(*statement).ok()) return nullptr;
    auto value = statement->row().float64(0);
    if (!value) return nullptr;
    return *value;
  }

  DbResult<MetricsResult> last_crawled_website() {
    auto exists = db_.table_exists("crawl_metadata");
    if (!exists) return std::move(exists).error();
    MetricsResult result{nullptr, nullptr, false};
    if (!*exists) return result;
    auto statement = db_.query(plan_.sql);
    if (!statement || !QuestionDatabase::single_row(*statement).ok()) return result;
    auto url = statement->row().text(0);
    if (url) result.value = *url;
    return result;
  }

  DbResult<MetricsResult> crawl_count_for_domain() {
    auto exists = db_.table_exists("crawl_metadata");
    if (!exists) return std::move(exists).error();
    if (!*exists) return MetricsResult{0, nullptr, false};
    const std::string domain = plan_.crawl_domain.value_or("");
    std::int64_t matches = 0;
    auto statement = db_.query(kStartUrls);
    if (!statement) return std::move(statement).error();
    for (;;) {
      auto has_row = statement->step();
      if (!has_row) return std::move(has_row).error();
      if (!*has_row) break;
      auto url = statement->row().text(0);
      if (!url) return std::move(url).error();
      const std::optional<std::string> host = normalize_host(*url);
      if (host && host_matches_domain(domain, *host)) ++matches;
    }
    return MetricsResult{matches, nullptr, false};
  }

  // Scores `text` against `topic` and notes the flags of the call.
  TopicMatch score(const std::string& text, const TopicWords& topic) {
    const TopicMatch match = topic_match_score(text, topic, thresholds_, embedder_);
    flags_.add(match);
    return match;
  }

  // Steps the scan statement and hands `visit` each page-vector row that passes the page
  // filter: the row, its URL, its title and the lower-cased text topics are matched against.
  // A page is visited once: a file written before page vectors were kept one per URL may hold
  // several rows of one URL in a session, and the first of them stands for the page.
  template <typename Visit>
  storage::DbStatus scan_vector_rows(SqliteStatement& statement, Visit visit) {
    const std::optional<std::string_view> filter = scan_filter(plan_);
    std::unordered_set<std::string> seen;
    for (;;) {
      auto has_row = statement.step();
      if (!has_row) return std::move(has_row).error();
      if (!*has_row) return {};
      read_page_vector_ = true;
      const storage::SqliteRow row = statement.row();
      auto url = row.text(0);
      if (!url) return std::move(url).error();
      auto title = row.text(1);
      if (!title) return std::move(title).error();
      const auto [held, first] = seen.insert(std::move(url).value());
      if (!first) continue;
      const std::string& page_url = *held;
      const std::string text = row_text(page_url, *title);
      if (filter && text.find(*filter) == std::string::npos) continue;
      if (auto visited = visit(row, page_url, *title, text); !visited) return visited;
    }
  }

  DbResult<MetricsResult> topic_pages() {
    thresholds_ = read_thresholds();
    auto statement = db_.query(topic_scan(plan_.min_ttfb_ms.has_value()), session_id_);
    if (!statement) return std::move(statement).error();
    nlohmann::json pages = nlohmann::json::array();
    const std::optional<TopicWords> include_words =
        plan_.topic_include ? std::optional<TopicWords>(*plan_.topic_include) : std::nullopt;
    const std::optional<TopicWords> exclude_words =
        plan_.topic_exclude ? std::optional<TopicWords>(*plan_.topic_exclude) : std::nullopt;
    auto scanned = scan_vector_rows(
        *statement,
        [&](const storage::SqliteRow& row, const std::string& url, const std::string& title,
            const std::string& text) -> storage::DbStatus {
          auto ttfb = row.optional_int64(2);
          if (!ttfb) return std::move(ttfb).error();
          if (plan_.min_ttfb_ms && !(ttfb->value_or(0) > *plan_.min_ttfb_ms)) return {};
          bool include = true;
          if (include_words) {
            include = score(text, *include_words).score >= thresholds_.match_threshold;
          }
          bool exclude = true;
          if (exclude_words) {
            exclude = thresholds_.match_threshold > score(text, *exclude_words).score;
          }
          if (include && exclude) pages.push_back({{"url", url}, {"title", title}});
          return {};
        });
    if (!scanned) return std::move(scanned).error();
    return topic_result(std::move(pages), "no_topic_filters_applied");
  }

  DbResult<MetricsResult> compare_topics() {
    const std::string left = plan_.compare_topics ? plan_.compare_topics->first : "left";
    const std::string right = plan_.compare_topics ? plan_.compare_topics->second : "right";
    const TopicWords left_words(left);
    const TopicWords right_words(right);
    thresholds_ = read_thresholds();
    std::int64_t left_count = 0;
    std::int64_t right_count = 0;
    auto statement = db_.query(kCompareScan, session_id_);
    if (!statement) return std::move(statement).error();
    auto scanned =
        scan_vector_rows(*statement,
                         [&](const storage::SqliteRow&, const std::string&, const std::string&,
                             const std::string& text) -> storage::DbStatus {
                           if (score(text, left_words).score >= thresholds_.match_threshold) {
                             ++left_count;
                           }
                           if (score(text, right_words).score >= thresholds_.match_threshold) {
                             ++right_count;
                           }
                           return {};
                         });
    if (!scanned) return std::move(scanned).error();
    nlohmann::json value = {{"left_topic", left},
                            {"left_count", left_count},
                            {"right_topic", right},
                            {"right_count", right_count}};
    return topic_result(std::move(value), "no_vector_signal_used");
  }

  // A session without page vectors answers empty whatever the topics; its record names that
  // cause rather than the scan's idle reason.
  MetricsResult topic_result(nlohmann::json value, const char* idle_reason) const {
    const TopicRetrievalInfo info = make_topic_retrieval_info(
        thresholds_, flags_, read_page_vector_ ? idle_reason : kNoPageVectorsReason);
    return MetricsResult{std::move(value), topic_retrieval_info_json(info), info.fallback_used};
  }

  const QuestionDatabase& db_;
  const MetricsQueryPlan& plan_;
  std::string_view session_id_;
  TopicThresholds thresholds_;
  TopicScanFlags flags_;
  bool read_page_vector_ = false;  // the scan statement gave a row
  InstalledModelEmbedder embedder_;
};

nlohmann::json answer_directive(std::string_view session_id, std::string_view question,
                                ContextDirective directive) {
  NlSessionContext context = load_session_context(session_id).value_or(NlSessionContext{});
  switch (directive) {
    case ContextDirective::kEnable:
      context.memory_enabled = true;
      break;
    case ContextDirective::kDisable:
      context.memory_enabled = false;
      break;
    case ContextDirective::kReset:
      context.last_query.reset();
      break;
  }
  store_session_context(session_id, context);
  return context_control_json(question, directive, context.memory_enabled);
}

}  // namespace

base::Result<nlohmann::json, std::string> query_crawl_metrics_nl(std::string_view db_path,
                                                                 std::string_view session_id,
                                                                 std::string_view question,
                                                                 bool explain) {
  const std::string lower = base::to_lower(question);
  if (const auto directive = find_context_directive(lower)) {
    return answer_directive(session_id, question, *directive);
  }

  MetricsQueryPlan plan = build_metrics_query_plan(question);
  const NlSessionContext context = load_session_context(session_id).value_or(NlSessionContext{});
  const std::vector<std::string> applied = apply_follow_up(plan, context, question);

  auto db = QuestionDatabase::open(db_path);
  if (!db) return db.error().message();
  auto result = PlanExecution(*db, plan, session_id).run();
  if (!result) return result.error().message();

  nlohmann::json answer =
      metrics_answer_json(plan, question, *result, context.memory_enabled, applied, explain);
  if (context.memory_enabled) {
    NlSessionContext remembered = context;
    remembered.last_query = remembered_query(plan, question);
    store_session_context(session_id, remembered);
  }
  return answer;
}

}  // namespace tarvelin::questions
