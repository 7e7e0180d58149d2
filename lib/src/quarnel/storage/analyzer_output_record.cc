/*
 * Builds output rows for storing and reads them back. Both ways of creating a row end in the same
 * serialisation, ordered JSON being copied into the sorted kind first, so member order at the
 * caller does not reach the stored text. Reading goes by column position and yields either a whole
 * record or the error.
 */
#include "quarnel/storage/analyzer_output_record.h"

#include <nlohmann/json.hpp>

#include "base/json/json_text_writer.h"
#include "base/time.h"

namespace tarvelin::storage {
namespace {

// nlohmann::json keeps object members in a std::map, which orders names by their bytes.
nlohmann::json sorted_copy(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::object: {
      nlohmann::json object = nlohmann::json::object();
      // The recursion sorts nested objects too: {"b":1,"a":{"d":2,"c":3}} becomes
      // {"a":{"c":3,"d":2},"b":1}.
      for (const auto& [name, member] : value.items()) object[name] = sorted_copy(member);
      return object;
    }
    case nlohmann::ordered_json::value_t::array: {
      nlohmann::json array = nlohmann::json::array();
      // Elements keep their order, as it is part of an array's value; only objects inside them are
      // sorted.
      for (const auto& element : value) array.push_back(sorted_copy(element));
      return array;
    }
    case nlohmann::ordered_json::value_t::string:
      return value.get_ref<const std::string&>();
    case nlohmann::ordered_json::value_t::boolean:
      return value.get<bool>();
    case nlohmann::ordered_json::value_t::number_integer:
      return value.get<std::int64_t>();
    case nlohmann::ordered_json::value_t::number_unsigned:
      // Kept apart from signed integers, because values above 9223372036854775807 do not fit
      // std::int64_t.
      return value.get<std::uint64_t>();
    case nlohmann::ordered_json::value_t::number_float:
      return value.get<double>();
    case nlohmann::ordered_json::value_t::binary:
      return nlohmann::json::binary(value.get_binary());
    // JSON null arrives here.
    default:
      return nullptr;
  }
}

}  // namespace

AnalyzerOutputRecord AnalyzerOutputRecord::create(std::int64_t page_id, std::string analyzer_name,
                                                  const nlohmann::json& output) {
  // The id stays empty in a new record.
  AnalyzerOutputRecord record;
  record.page_id = page_id;
  record.analyzer_name = std::move(analyzer_name);
  record.output_data = stored_json_text(output);
  record.created_at = base::now_rfc3339_utc();
  return record;
}

AnalyzerOutputRecord AnalyzerOutputRecord::create(std::int64_t page_id, std::string analyzer_name,
                                                  const nlohmann::ordered_json& output) {
  // The sorted copy is a plain nlohmann::json, which selects the other overload rather than
  // calling this one again.
  return create(page_id, std::move(analyzer_name), sorted_copy(output));
}

DbResult<AnalyzerOutputRecord> AnalyzerOutputRecord::from_row(const SqliteRow& row) {
  AnalyzerOutputRecord record;
  RowFields fields(row);
  fields.read(0, record.id)
      .read(1, record.page_id)
      .read(2, record.analyzer_name)
      .read(3, record.output_data)
      .read(4, record.created_at);
  // The chained reads are not checked one by one, so this test must come before the record is
  // handed out.
  if (!fields.ok()) return fields.error();
  return record;
}

}  // namespace tarvelin::storage
