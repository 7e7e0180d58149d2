/*
 * Checks which source in a page's markup fills which metadata field, and which one wins when
 * several could. Each table row parses one small page through the shared helper and compares a
 * single field, picked by a pointer to member, so a row says nothing about the other fields. The
 * plain tests cover what the table leaves out: the full set of fields on a page without metadata,
 * and the host name, which comes from the page address and not from the markup.
 */
#include "quarnel/extraction/metadata_extraction.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/html/document.h"

namespace tarvelin {
namespace {

using base::html::Document;
using Text = std::optional<std::string>;

// Starts from a fresh record, so a field is present only if the extraction set it. The default
// address has a host in mixed case, which makes the lower-casing visible in the host name check.
PageMetadata extract(std::string_view html, std::string_view url = "https://Example.COM/a") {
  PageMetadata metadata;
  extract_page_metadata(metadata, PageFacts(Document::parse(html)), url);
  return metadata;
}

struct MetadataCase {
  std::string name;
  std::string html;
  Text PageMetadata::*field;
  // `std::nullopt` demands an absent field, while an empty string demands one that is present but
  // blank; rows below rely on the difference.
  Text expected;
};

class MetadataFieldTest : public ::testing::TestWithParam<MetadataCase> {};

TEST_P(MetadataFieldTest, Extracts) {
  const PageMetadata metadata = extract(GetParam().html);
  EXPECT_EQ(metadata.*GetParam().field, GetParam().expected);
}

// Blank and missing values are treated differently from field to field. A blank title gives way to
// og:title, but a description of blanks stays as an empty string and keeps og:description out. A
// description without content is passed over for the next one, whereas a first og:image without
// content ends the search. The row names become test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, MetadataFieldTest,
    ::testing::Values(
        MetadataCase{"BlankTitleFallsBackToOg",
                     "<title>  </title><meta property=og:title content=T>", &PageMetadata::title,
                     "T"},
        MetadataCase{"BlankTitleOgTitle", "<title>  </title><meta property=og:title content=T>",
                     &PageMetadata::og_title, "T"},
        MetadataCase{"TitleBeatsOg", "<title>Own</title><meta property=og:title content=T>",
                     &PageMetadata::title, "Own"},
        MetadataCase{"TitleTextNodesJoinedTrimmedOnce",
                     "<svg><title> a <tspan>b  c</tspan> </title></svg>", &PageMetadata::title,
                     "a b  c"},
        MetadataCase{"FirstDescriptionAnyCaseTrimmed",
                     "<meta name=DESCRIPTION content=' First '><meta name=description "
                     "content=Second>",
                     &PageMetadata::description, "First"},
        MetadataCase{"DescriptionWithoutContentPassedOver",
                     "<meta name=description><meta name=description content=X>",
                     &PageMetadata::description, "X"},
        MetadataCase{"BlankDescriptionKeptEmpty",
                     "<meta name=description content='  '><meta property=og:description "
                     "content=O>",
                     &PageMetadata::description, ""},
        MetadataCase{"BlankDescriptionOgStillFilled",
                     "<meta name=description content='  '><meta property=og:description "
                     "content=O>",
                     &PageMetadata::og_description, "O"},
        MetadataCase{"NameWithBlanksMatchesNothing", "<meta name=' author' content=A>",
                     &PageMetadata::author, std::nullopt},
        MetadataCase{"Author", "<meta name=Author content=A>", &PageMetadata::author, "A"},
        MetadataCase{"FirstOgImageWithoutContent",
                     "<meta property=og:image><meta property=og:image content=I>",
                     &PageMetadata::og_image, std::nullopt},
        MetadataCase{"SiteName", "<meta property=og:site_name content=' S '>",
                     &PageMetadata::sitename, "S"},
        MetadataCase{"Date", "<meta property=article:published_time content=2024-01-01>",
                     &PageMetadata::date, "2024-01-01"},
        MetadataCase{"TwitterTitle", "<meta name=twitter:title content=TT>",
                     &PageMetadata::twitter_title, "TT"},
        MetadataCase{"TwitterDescription", "<meta name=twitter:description content=TD>",
                     &PageMetadata::twitter_description, "TD"},
        MetadataCase{"TwitterImageSrcFallback", "<meta name=twitter:image:src content=S>",
                     &PageMetadata::twitter_image, "S"},
        MetadataCase{"TwitterImageWinsEvenEmpty",
                     "<meta name=twitter:image:src content=S><meta name=twitter:image content=''>",
                     &PageMetadata::twitter_image, ""},
        MetadataCase{"EntitiesDecoded", "<title>A &amp; B</title>", &PageMetadata::title, "A & B"}),
    [](const auto& info) { return info.param.name; });

TEST(MetadataExtractionTest, EmptyDocumentLeavesAllButHostnameAbsent) {
  const PageMetadata metadata = extract("<p>nothing</p>");
  EXPECT_EQ(metadata.hostname, "example.com");
  // The optional itself is tested, so a field holding an empty string fails here too. A field
  // added to the record is covered only once it is listed.
  for (Text PageMetadata::*field :
       {&PageMetadata::title, &PageMetadata::description, &PageMetadata::author,
        &PageMetadata::sitename, &PageMetadata::date, &PageMetadata::og_title,
        &PageMetadata::og_description, &PageMetadata::og_image, &PageMetadata::twitter_title,
        &PageMetadata::twitter_description, &PageMetadata::twitter_image}) {
    EXPECT_FALSE(metadata.*field);
  }
}

TEST(MetadataExtractionTest, Hostname) {
  // The port is dropped, but the brackets of an IPv6 host stay.
  EXPECT_EQ(extract("", "http://[::1]:8080/").hostname, "[::1]");
  // A host outside ASCII is stored in its punycode form. The literal is split because a hex escape
  // takes in all hex digits after it, and the "c" of "cher" is one.
  EXPECT_EQ(extract("",
                    "https://b\xC3\xBC"
                    "cher.de/")
                .hostname,
            "xn--bcher-kva.de");
  EXPECT_FALSE(extract("", "data:text/plain,x").hostname);
  PageMetadata metadata;
  // An address that cannot be parsed must leave an earlier host name alone instead of clearing it.
  metadata.hostname = "kept";
  extract_page_metadata(metadata, PageFacts(Document::parse("")), "not a url");
  EXPECT_EQ(metadata.hostname, "kept");
}

}  // namespace
}  // namespace tarvelin
