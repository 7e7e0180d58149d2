// Column migration: files written by earlier versions gain the columns their tables lack.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "quarnel/storage/database.h"
#include "quarnel/storage/database_error.h"

namespace tarvelin::storage {

// A column to add when missing: its name and the whole definition that follows the name.
struct ColumnSpec {
  std::string_view name;
  std::string_view type;
};

inline constexpr std::array<ColumnSpec, 4> kPagesMigrationColumns{{
    {"crawl_session_id", "TEXT"},
    {"redirected_to", "TEXT"},
    {"outgoing_links", "TEXT"},
    {"segment_name", "TEXT"},
}};

inline constexpr std::array<ColumnSpec, 7> kPageVectorsMigrationColumns{{
    {"title", "TEXT NOT NULL DEFAULT ''"},
    {"vector", "TEXT NOT NULL DEFAULT ''"},
    {"word_count", "INTEGER NOT NULL DEFAULT 0"},
    {"crawl_session_id", "TEXT"},
    {"ngrams_2", "TEXT NOT NULL DEFAULT ''"},
    {"ngrams_3", "TEXT NOT NULL DEFAULT ''"},
    {"created_at", "TEXT NOT NULL DEFAULT ''"},
}};

inline constexpr std::array<ColumnSpec, 4> kSegmentsMigrationColumns{{
    {"name", "TEXT NOT NULL DEFAULT ''"},
    {"rule", "TEXT NOT NULL DEFAULT ''"},
    {"crawl_session_id", "TEXT"},
    {"created_at", "TEXT NOT NULL DEFAULT ''"},
}};

inline constexpr std::array<ColumnSpec, 17> kSerpAnalysisMigrationColumns{{
    {"session_id", "TEXT NOT NULL DEFAULT ''"},
    {"url", "TEXT NOT NULL DEFAULT ''"},
    {"title", "TEXT"},
    {"title_length", "INTEGER"},
    {"title_pixel_width", "REAL"},
    {"title_truncated", "INTEGER"},
    {"meta_description", "TEXT"},
    {"description_length", "INTEGER"},
    {"description_pixel_width", "REAL"},
    {"description_truncated", "INTEGER"},
    {"og_title", "TEXT"},
    {"og_description", "TEXT"},
    {"twitter_title", "TEXT"},
    {"twitter_description", "TEXT"},
    {"issues", "TEXT"},
    {"search_engine", "TEXT"},
    {"timestamp", "TEXT NOT NULL DEFAULT ''"},
}};

// Adds, in list order, each column of `columns` that `table` lacks (names compared byte for
// byte). `table` is one of the schema's fixed names, never data. The first failing statement
// ends the step; columns added before it stay.
DbStatus ensure_columns(const LockedConnection& connection, std::string_view table,
                        std::span<const ColumnSpec> columns);

}  // namespace tarvelin::storage
