// Free text at the console, against canned replies of the interpreter and the metrics engine in
// the form the library writes them.
#include <gmock/gmock.h>

#include <cstring>
#include <optional>

#include "core/config_text.h"
#include "processor_fixture.h"
#include "screen_characters.h"

namespace tarvelin::gui::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr ColorRef kOrange = 0x00A5FF;

struct NlStub {
  std::optional<std::string> interpreter_reply;
  // The reply for the sample request "a" that every confident reply names; by default the same.
  std::optional<std::string> sample_reply;
  std::optional<std::string> answer;
  std::string crawl_list = "[]";
  std::vector<std::string> interpreted;
  std::vector<std::string> queries;  // "db|session|question|explain"
};
NlStub g_nl;

char* Copy(const std::optional<std::string>& text) {
  return text ? strdup(text->c_str()) : nullptr;
}
char* StubInterpret(const char* line) {
  g_nl.interpreted.emplace_back(line);
  if (g_nl.sample_reply && std::string_view(line) == "a") return Copy(g_nl.sample_reply);
  return Copy(g_nl.interpreter_reply);
}
char* StubQueryWithOptions(const char* db, const char* session, const char* question, int explain) {
  g_nl.queries.push_back(std::string(db) + "|" + session + "|" + question + "|" +
                         std::to_string(explain));
  return Copy(g_nl.answer);
}
char* StubQuery(const char* db, const char* session, const char* question) {
  g_nl.queries.push_back(std::string(db) + "|" + session + "|" + question + "|-");
  return Copy(g_nl.answer);
}
char* StubListCrawls(const char*) { return strdup(g_nl.crawl_list.c_str()); }

constexpr const char* kMembers =
    R"("extracted":{},"requires_confirmation":false,"note":"","rationale":["r"],"conflict":null)";

// A reply of the interpreter with the members the library always writes, read by resemblance to
// the sample request `anchor`.
std::string Reply(const std::string& intent, const std::string& band, const std::string& args,
                  const std::string& extra = kMembers, const std::string& anchor = "a") {
  return R"({"intent":")" + intent + R"(","confidence":0.9,"confidence_band":")" + band +
         R"(","best_anchor":")" + anchor + R"(","suggested_cli_args":)" + args + "," + extra + "}";
}

class NaturalLanguageTest : public ProcessorTest {
 protected:
  void SetUp() override {
    ProcessorTest::SetUp();
    g_nl = NlStub{};
    library.add("interpret_nl_command_ffi", StubInterpret);
    library.add("query_crawl_metrics_nl_ffi", StubQuery);
    library.add("query_crawl_metrics_nl_ffi_with_options", StubQueryWithOptions);
    library.add("list_all_crawls_ffi", StubListCrawls);
    RunText(("set output-dir " + reports.path().string()).c_str());
  }
  std::string Db() const { return reports.path().string() + "/crawl.db"; }

  tarvelin::testing::TempDir reports;
};

TEST_F(NaturalLanguageTest, AConfidentReplyPrintsItsIntentAndBandInTheBandsColour) {
  g_nl.interpreter_reply = Reply("set_performance", "high", R"(["--rate-limit 200"])");
  EXPECT_THAT(
      Run("wait 200 between pages"),
      ElementsAre(Colored("Interpreted: ", kTeal), Plain("intent \""),
                  Colored("set_performance", kYellow), Plain("\" ("), Colored("high", kGreen),
                  Plain(" confidence)\n"), Plain("Set rate-limit to 200\n\n")));
  EXPECT_EQ(config().rate_limit, 200u);
  // The sample request the reading resembles is read too.
  EXPECT_THAT(g_nl.interpreted, ElementsAre("wait 200 between pages", "a"));
  EXPECT_THAT(g_nl.queries, IsEmpty());

  g_nl.interpreter_reply = Reply("set_performance", "medium", R"(["--concurrent-requests 8"])");
  EXPECT_EQ(Run("use 8 workers")[4], Colored("medium", kOrange));
  EXPECT_EQ(config().concurrent_requests, 8u);
}

TEST_F(NaturalLanguageTest, NoteAndConfirmationLinesJoinTheRationaleLines) {
  g_nl.interpreter_reply =
      Reply("set_ai_model", "high", R"(["--use-gemini-analyzer","--gemini-model gemini-2"])",
            R"("extracted":{"model":"gemini-2","provider":"gemini"},)"
            R"("requires_confirmation":true,"note":"Detected AI provider/model preference",)"
            R"("rationale":["Detected provider 'gemini'","Mapped model alias"],"conflict":null)");
  EXPECT_EQ(RunText("use gemini-2"),
            "Interpreted: intent \"set_ai_model\" (high confidence)\n"
            "Note: Detected AI provider/model preference\n"
            "Warning: This action may write or modify files. Detected provider 'gemini'; "
            "Mapped model alias\n"
            "Set gemini-model to gemini-2\n\n");
  EXPECT_EQ(config().gemini_model, "gemini-2");
  EXPECT_FALSE(config().use_gemini_analyzer);
}

// Each suggested argument is one text: a flag alone switches its setting on; renames and the
// skip list apply to the option's name without its dashes.
TEST_F(NaturalLanguageTest, SuggestedArgumentsAreAppliedThroughTheSetOptions) {
  // Flags are switched on only by their sample's own wording.
  g_nl.interpreter_reply =
      Reply("set_safety_flags", "high", R"(["--disable-external-links","--spa",7,"--threads 3"])",
            kMembers, "stay on site, 3 at a time");
  EXPECT_THAT(RunText("stay on site, 3 at a time"),
              HasSubstr("Set disable-external-links to true\n\nSet spa to true\n\n"
                        "Set concurrent-requests to 3\n\n"));
  EXPECT_TRUE(config().disable_external_links);
  EXPECT_TRUE(config().spa);

  g_nl.interpreter_reply = Reply("set_output_format", "high", R"(["--output-type csv"])");
  EXPECT_THAT(RunText("give me csv"),
              HasSubstr("Note: Intent recognized but no specific changes to apply.\n\n"));

  g_nl.interpreter_reply = Reply("set_output_format", "high", R"(["--output /tmp/x"])");
  EXPECT_THAT(RunText("write to /tmp/x"), HasSubstr("Unknown option 'output'"));
}

TEST_F(NaturalLanguageTest, ACrawlIntentCrawlsItsUrlWithASchemeAdded) {
  struct Case {
    std::string line;
    std::string args;
    std::string extracted;
    std::string expected_url;
  };
  for (const Case& c : {
           Case{"scan shop.test", R"(["--url-to-begin-crawl shop.test"])", R"({"url":"shop.test"})",
                "https://shop.test"},
           Case{"scan http://a.test/x", R"(["--url-to-begin-crawl http://a.test/x"])", "{}",
                "http://a.test/x"},
           Case{"scan b.test", R"(["--url b.test"])", R"({"url":7})", "https://b.test"},
       }) {
    g_nl.interpreter_reply =
        Reply("set_crawl_url", "high", c.args,
              R"("extracted":)" + c.extracted +
                  R"(,"requires_confirmation":false,"note":"","rationale":[],"conflict":null)");
    EXPECT_THAT(RunText(c.line.c_str()), HasSubstr("Starting crawl for: " + c.expected_url + "\n"))
        << c.args;
    EXPECT_EQ(config().url, c.expected_url);
  }
}

// The interpreter's stand-in address for a request that names none is not a target: such a
// request crawls the configured URL, like one without any address.
TEST_F(NaturalLanguageTest, ACrawlIntentWithoutAUrlUsesTheConfiguredOneOrRefuses) {
  const std::string no_address = Reply("set_crawl_url", "high", "[]");
  const std::string stand_in =
      Reply("set_crawl_url", "high", R"(["--url-to-begin-crawl https://example.com"])",
            R"("extracted":{"url":"https://example.com"},"requires_confirmation":false,"note":"",)"
            R"("rationale":["r"],"conflict":null)");
  for (const std::string& reply : {no_address, stand_in}) {
    g_nl.interpreter_reply = reply;
    EXPECT_THAT(Run("scan the site"), ::testing::Contains(Colored("Error: ", kRed)).Times(1));
    EXPECT_THAT(RunText("scan the site"),
                HasSubstr("Error: No URL found in command. Use: crawl <url>\n\n"));
  }
  RunText("set url https://c.test/");
  for (const std::string& reply : {no_address, stand_in}) {
    g_nl.interpreter_reply = reply;
    EXPECT_THAT(
        RunText("scan the site"),
        HasSubstr("Running crawl with configured URL\nStarting crawl for: https://c.test/\n"));
    EXPECT_EQ(config().url, "https://c.test/");
  }

  // The stand-in address is no typed value: words that spell it name no crawl and are words
  // of no request, so no other site is crawled than the one the line names. Nor is an address
  // that the line holds only in other letters: a crawl goes only to the address as typed.
  const std::string shop =
      Reply("set_crawl_url", "high", R"(["--url-to-begin-crawl https://shop.test/a"])",
            R"("extracted":{"url":"https://shop.test/a"},"requires_confirmation":false,)"
            R"("note":"","rationale":["r"],"conflict":null)");
  for (const auto& [line, reply] :
       {std::pair{"https example com", stand_in}, std::pair{"audit https example com", stand_in},
        std::pair{"example com", stand_in}, std::pair{"audit HTTPS://SHOP.TEST/A", shop}}) {
    SCOPED_TRACE(line);
    g_nl.interpreter_reply = reply;
    g_nl.queries.clear();
    EXPECT_THAT(RunText(line), Not(HasSubstr("Starting crawl")));
    EXPECT_THAT(g_nl.queries, ElementsAre(Db() + "||" + line + "|-"));
  }
  // Typed as an address, the same text is one.
  g_nl.interpreter_reply = stand_in;
  EXPECT_THAT(RunText("audit https://example.com"),
              HasSubstr("Starting crawl for: https://example.com\n"));
}

// An export reading carries no output type: the line must name one, and only one.
TEST_F(NaturalLanguageTest, AnExportIntentExportsTheLatestCrawlInTheTypeTheLineNames) {
  g_nl.interpreter_reply = Reply("export_results", "high", R"(["--generate-output"])");
  RunText("set output-type csv");
  // No stored crawl: the export command's own refusal shows that it ran for the latest crawl.
  EXPECT_THAT(RunText("write the report as XML"),
              HasSubstr("No session ID provided, looking for most recent crawl...\n"
                        "Error: No recent crawl found to export.\n"));
  EXPECT_THAT(g_nl.queries, IsEmpty());
  for (const char* line : {"write the report", "write the report as xml, json"}) {
    g_nl.queries.clear();
    EXPECT_THAT(RunText(line), Not(HasSubstr("Interpreted"))) << line;
    EXPECT_THAT(g_nl.queries, ElementsAre(Db() + "||" + line + "|-"));
  }
}

// A confident reading whose line negates (however its apostrophe is typed), asks, holds a word
// that its kind of request is not written with, or lacks a value it would set (a number given as
// a proportion, a decimal or an amount to add is no amount, an output type the line does not name
// is none), or switches a flag on in other words than its sample's, or gives a number in a unit
// its setting does not take, or changes other settings than the sample request it resembles, is
// asked as a question and changes nothing.
TEST_F(NaturalLanguageTest, AReadingBeyondItsWordsIsAskedAndOneWithinThemActs) {
  const std::string flags = R"(["--disable-external-links"])";
  const std::string spa = R"(["--spa"])";
  const auto performance = [](const std::string& argument, const std::string& unit) {
    return Reply("set_performance", "high", "[\"" + argument + "\"]",
                 R"("extracted":{"unit":)" + unit +
                     R"(},"requires_confirmation":false,"note":"","rationale":["r"],)"
                     R"("conflict":null)");
  };
  const auto eight = performance("--concurrent-requests 8", "null");
  // Readings by resemblance to the interpreter's own samples.
  const std::string stay =
      Reply("set_safety_flags", "high", flags, kMembers, "stay on this site only");
  const std::string json =
      Reply("export_results", "high", R"(["--generate-output"])", kMembers, "write report to json");
  struct Case {
    std::string line;
    std::string reply;
    bool acts;
    std::optional<std::string> sample = std::nullopt;  // the resembled sample's reading
  };
  const Case cases[] = {
      {"do not stay on this site", Reply("set_safety_flags", "high", flags), false},
      {"Don't turn on spa mode", Reply("set_safety_flags", "high", spa), false},
      {"don\u2019t turn on spa mode", Reply("set_safety_flags", "high", spa), false},
      {"dont turn on spa mode", Reply("set_safety_flags", "high", spa), false},
      {"never stay on this site", Reply("set_safety_flags", "medium", flags), false},
      {"no, stay on this site", Reply("set_safety_flags", "high", flags), false},
      {"keep to this site without leaving it", Reply("set_safety_flags", "high", flags), false},
      // Any mark typed for the apostrophe negates.
      {"don\u00B4t write report to json", json, false},
      {"don`t write report to json", json, false},
      {"don\u00B4t make it quicker with 8 workers", eight, false},
      {"don\u02BCt use 8 workers", eight, false},
      {"don\u2032t use 8 workers", eight, false},
      {"make it faster", performance("--concurrent-requests 20", "null"), false},
      {"go easy on the server", performance("--rate-limit 20", "null"), false},
      {"use 200 workers", performance("--concurrent-requests 20", "null"), false},
      {"wait 2 seconds between requests", performance("--concurrent-requests 2", R"("seconds")"),
       false},
      {"wait 2 s for items", performance("--rate-limit 2", R"("s")"), false},
      // A proportion, or a part of a decimal, is no count.
      {"make it 10% quicker", performance("--concurrent-requests 10", "null"), false},
      {"speed it up by 20 percent", performance("--concurrent-requests 20", "null"), false},
      {"make it quicker by a factor of 4", performance("--concurrent-requests 4", "null"), false},
      {"make it 4x quicker", performance("--concurrent-requests 4", "null"), false},
      {"make it 4 x quicker", performance("--concurrent-requests 4", "null"), false},
      {"make it 4 times quicker", performance("--concurrent-requests 4", "null"), false},
      {"wait 0.5 seconds", performance("--concurrent-requests 0", "null"), false},
      // An output type the line does not name is the interpreter's default.
      {"make it quicker by a factor of 4",
       Reply("set_output_format", "high", R"(["--output-type json"])"), false},
      {"write it as xml", Reply("set_output_format", "high", R"(["--output-type json"])"), false},
      {"analyse with google",
       Reply("set_ai_model", "high",
             R"(["--use-gemini-analyzer","--gemini-model gemini-3.5-flash-lite"])"),
       false},
      // A flag is the interpreter's value: only its sample's own wording switches it on.
      {"now stay on this site", Reply("set_safety_flags", "high", flags), false},
      {"stay on my site only", stay, false},
      // A line that asks, or refuses by its verb.
      {"is it true that you stay on this site only", stay, false},
      {"stay on this site only? nope", stay, false},
      {"stop staying on this site only", stay, false},
      {"avoid staying on this site only", stay, false},
      {"cancel stay on this site only", stay, false},
      {"delete report to json", json, false},
      {"remove the json report", json, false},
      {"use 8 workers?", eight, false},
      {"cancel the 8 workers", eight, false},
      {"is it 8 workers", eight, false},
      // Words that no request of its kind is written with, whether a list of refusing or asking
      // words would hold them or not.
      {"drop the json report", json, false},
      {"do you write report to json", json, false},
      {"write report to json - just kidding", json, false},
      {"note: use 08 workers", eight, false},
      {"make it 4x quicker", Reply("set_crawl_url", "high", "[]"), false},
      // Words that name no request.
      {"please", Reply("set_crawl_url", "high", "[]", kMembers, "crawl a website"), false},
      {"site pages", Reply("set_crawl_url", "high", "[]", kMembers, "crawl a website"), false},
      {"use 8", eight, false},
      // A number with a sign.
      {"make it quicker with -8 workers", eight, false},
      {"make it quicker with +8 workers", eight, false},
      {"ease down with a -500 ms delay limit", performance("--rate-limit 500", R"("ms")"), false},
      // Another number, and an amount to add.
      {"now use 5 workers, 10% more", performance("--concurrent-requests 5", "null"), false},
      {"make it quicker with 8 more workers", eight, false},
      {"make it quicker by 8 workers", eight, false},
      // Resembles "turn on spa mode", whose reading turns SPA mode on, not external links off.
      {"switch on single page app mode", Reply("set_safety_flags", "high", flags), false,
       Reply("set_safety_flags", "low", spa)},
      {"make it quicker with 8 workers", eight, false, performance("--rate-limit 20", "null")},
      // The sample's own wording, in another case, with "please" and a full stop.
      {"Stay on this site only, please.", stay, true},
      // Words of the kind's own, courtesy words and typed values.
      {"now use 08 workers", eight, true},
      {"make it quicker with 6 workers", performance("--concurrent-requests 6", "null"), true},
      {"wait 500 ms between requests", performance("--rate-limit 500", R"("ms")"), true},
      {"use gemini-2", Reply("set_ai_model", "high", R"(["--gemini-model gemini-2"])"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const AppConfig before = config();
    g_nl.queries.clear();
    g_nl.interpreter_reply = c.reply;
    g_nl.sample_reply = c.sample;
    const std::string printed = RunText(c.line.c_str());
    if (c.acts) {
      EXPECT_THAT(printed, HasSubstr("Interpreted: "));
      EXPECT_THAT(g_nl.queries, IsEmpty());
      EXPECT_THAT(DifferingConfigKeys(before, config()), Not(IsEmpty()));
    } else {
      EXPECT_THAT(printed, Not(HasSubstr("Interpreted")));
      EXPECT_THAT(g_nl.queries, ElementsAre(Db() + "||" + c.line + "|-"));
      EXPECT_THAT(DifferingConfigKeys(before, config()), IsEmpty());
    }
  }
}

// The rules read a line as the screen shows it: a blank of any script is a blank, and an
// invisible character is nothing, so that it neither joins nor parts what is around it. A number
// in percent, as a factor or with a sign stays no count however the line is typed, and the
// interpreter and the metrics engine are handed the line as it is shown.
TEST_F(NaturalLanguageTest, ALineIsReadAsTheScreenShowsIt) {
  const auto performance = [](const std::string& argument) {
    return Reply("set_performance", "high", "[\"" + argument + "\"]");
  };
  struct Case {
    std::string line;  // "|" where the blank or the invisible character is typed
    std::string reply;
    bool acts_with_a_blank;
  };
  const Case cases[] = {
      {"make it 10|% quicker", performance("--concurrent-requests 10"), false},
      {"make it quicker with 8|% workers", performance("--concurrent-requests 8"), false},
      {"make it 4|x quicker", performance("--concurrent-requests 4"), false},
      {"make it 4|\u00D7 quicker", performance("--concurrent-requests 4"), false},
      {"make it quicker with -|8 workers", performance("--concurrent-requests 8"), true},
      {"ease down with a -|500 ms delay limit", performance("--rate-limit 500"), true},
      {"make it quicker with|8 workers", performance("--concurrent-requests 8"), true},
  };
  for (const Case& c : cases) {
    for (const bool blank : {true, false}) {
      for (const char* typed_as : ScreenCharacters(blank)) {
        const std::string line = Typing(c.line, typed_as);
        const std::string shown = Typing(c.line, blank ? " " : "");
        SCOPED_TRACE(line);
        RunText("set concurrent-requests 50");
        RunText("set rate-limit 1000");
        const AppConfig before = config();
        g_nl.interpreted.clear();
        g_nl.queries.clear();
        g_nl.interpreter_reply = c.reply;
        const std::string printed = RunText(line.c_str());
        ASSERT_FALSE(g_nl.interpreted.empty());
        EXPECT_EQ(g_nl.interpreted.front(), shown);
        if (blank && c.acts_with_a_blank) {
          EXPECT_THAT(printed, HasSubstr("Interpreted: "));
          EXPECT_THAT(DifferingConfigKeys(before, config()), Not(IsEmpty()));
        } else {
          EXPECT_THAT(printed, Not(HasSubstr("Interpreted")));
          EXPECT_THAT(g_nl.queries, ElementsAre(Db() + "||" + shown + "|-"));
          EXPECT_THAT(DifferingConfigKeys(before, config()), IsEmpty());
        }
      }
    }
  }
}

// A confident reading of a request that is not carried out (here for a word its kind of request
// is not written with) is said to be so, with the command that would do it, before the line is
// asked; a line that is no request by its own words, or refuses it, gets its answer alone.
TEST_F(NaturalLanguageTest, ARequestNotCarriedOutNamesTheCommandThatWouldDoIt) {
  const std::string json =
      Reply("export_results", "high", R"(["--generate-output"])", kMembers, "write report to json");
  const std::string stay = Reply("set_safety_flags", "high", R"(["--disable-external-links"])",
                                 kMembers, "stay on this site only");
  const std::string crawl = Reply("set_crawl_url", "high", "[]", kMembers, "crawl a website");
  const std::string model =
      Reply("set_ai_model", "high", R"(["--use-openai-analyzer","--openai-model gpt-5.6-luna"])");
  struct Case {
    std::string line;
    std::string reply;
    std::string said;
  };
  const Case cases[] = {
      {"kindly write the json report", json, "To export the crawl as json, type: export json"},
      {"kindly write the report", json, "To export the crawl, type: export <type>"},
      {"kindly crawl the site", crawl, "To crawl a site, type: crawl <url>"},
      {"make it quicker with 8 more workers",
       Reply("set_performance", "high", R"(["--concurrent-requests 8"])"),
       "To set how many requests run at once, type: set concurrent-requests <number>"},
      {"make it quicker with -8 workers",
       Reply("set_performance", "high", R"(["--concurrent-requests 8"])"),
       "To set how many requests run at once, type: set concurrent-requests <number>"},
      {"ease down with 500 ms more delay",
       Reply("set_performance", "high", R"(["--rate-limit 500"])"),
       "To set the delay between requests, type: set rate-limit <milliseconds>"},
      {"kindly stay on this site only", stay,
       "To keep the crawl on the site, type: set disable-external-links true"},
      {"kindly turn on spa mode", Reply("set_safety_flags", "high", R"(["--spa"])"),
       "To render pages in the browser, type: set spa true"},
      {"kindly use the gemini model",
       Reply("set_ai_model", "high",
             R"(["--use-gemini-analyzer","--gemini-model gemini-3.5-flash-lite"])"),
       "To choose the model, type: set gemini-model <model>"},
      {"kindly change the model", Reply("set_ai_model", "high", R"(["--use-openai-analyzer"])"),
       "To choose the model, type: set <provider>-model <model>"},
      {"write it as xml", Reply("set_output_format", "high", R"(["--output-type json"])"),
       "To export the crawl as xml, type: export xml"},
      {"kindly save the output", Reply("set_output_format", "high", R"(["--output-type json"])"),
       "To export the crawl, type: export <type>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    g_nl.queries.clear();
    g_nl.interpreter_reply = c.reply;
    const std::string printed = RunText(c.line.c_str());
    EXPECT_EQ(printed.substr(0, printed.find("Querying: ")),
              "Note: Not carried out as a request. " + c.said + "\n");
    EXPECT_THAT(g_nl.queries, ElementsAre(Db() + "||" + c.line + "|-"));
  }

  // A crawl names the address it would take: the typed one, else the configured one.
  RunText("set url https://c.test/");
  g_nl.interpreter_reply = crawl;
  EXPECT_THAT(
      Run("kindly audit my site"),
      ::testing::IsSupersetOf({Colored("Note: ", kTeal), Plain("Not carried out as a request. "),
                               Plain("To crawl https://c.test/, type: "),
                               Colored("crawl https://c.test/", kGreen), Plain("\n")}));
  g_nl.interpreter_reply =
      Reply("set_crawl_url", "high", R"(["--url-to-begin-crawl shop.test"])", kMembers);
  EXPECT_THAT(RunText("kindly go to shop.test"),
              HasSubstr("To crawl https://shop.test, type: crawl https://shop.test\n"));

  // Lines that are no request by their own words: they name none of their reading's kind, or
  // hold a question mark, or open as a question, or refuse the request by a negation or a verb,
  // or are read as a question, or without confidence, or as a request the console does not know,
  // or are asked with "ask".
  const Case questions[] = {
      {"make it 4x quicker", crawl, ""},
      {"please", crawl, ""},
      {"site pages", crawl, ""},
      {"which pages are missing a title", crawl, ""},
      {"pages about pricing not about careers", model, ""},
      {"pages about pricing not about careers?", model, ""},
      {"drop the json report", json, ""},
      {"write report to json?", json, ""},
      {"use 8 workers?", Reply("set_performance", "high", R"(["--concurrent-requests 8"])"), ""},
      {"how slow were the pages", Reply("query_metrics", "high", "[]"), ""},
      {"how slow were the pages", Reply("set_performance", "low", R"(["--rate-limit 20"])"), ""},
      {"turn the dial", Reply("set_colour", "high", "[]"), ""},
      {"do not turn on sitemap mode", Reply("set_safety_flags", "high", R"(["--is-sitemap"])"), ""},
      {"ask do not write the json report", json, ""},
      // Lines that refuse the request they are read as, by a negation however it is typed or by
      // a verb that refuses or undoes.
      {"do not write the json report", json, ""},
      {"don't write report to json", json, ""},
      {"don\u2019t write report to json", json, ""},
      {"dont write report to json", json, ""},
      {"never write the json report", json, ""},
      {"do not crawl the site", crawl, ""},
      {"do not make it quicker with 8 workers",
       Reply("set_performance", "high", R"(["--concurrent-requests 8"])"), ""},
      {"do not stay on this site only", stay, ""},
      {"do not change the model", Reply("set_ai_model", "high", R"(["--use-openai-analyzer"])"),
       ""},
      {"do not save the output", Reply("set_output_format", "high", R"(["--output-type json"])"),
       ""},
      {"cancel stay on this site only", stay, ""},
      {"stop the crawl of this site", crawl, ""},
      {"skip the json export", json, ""},
      {"halt write report to json", json, ""},
      {"please undo the 8 workers",
       Reply("set_performance", "high", R"(["--concurrent-requests 8"])"), ""},
      // Lines that open as a question, without a question mark, read as the requests they ask
      // about.
      {"how do i write report to json", json, ""},
      {"should i write report to json", json, ""},
      {"do you write report to json", json, ""},
      {"where do you write report to json", json, ""},
      {"Is it true that you write report to json", json, ""},
      {"what does write report to json do", json, ""},
      {"which pages did the audit flag", crawl, ""},
      {"which pages failed the audit", crawl, ""},
      {"is stay on this site only set", stay, ""},
      {"why write report to json", json, ""},
      {"when do you stay on this site only", stay, ""},
      {"who can crawl this site", crawl, ""},
      {"are 8 workers quicker", Reply("set_performance", "high", R"(["--concurrent-requests 8"])"),
       ""},
      {"does it crawl this site", crawl, ""},
      {"did you write report to json", json, ""},
      {"can you write report to json", json, ""},
      {"could you stay on this site only", stay, ""},
      {"would a 500 ms delay limit ease down",
       Reply("set_performance", "high", R"(["--rate-limit 500"])"), ""},
      {"will you write report to json", json, ""},
  };
  for (const Case& c : questions) {
    SCOPED_TRACE(c.line);
    g_nl.queries.clear();
    g_nl.interpreter_reply = c.reply;
    const std::string printed = RunText(c.line.c_str());
    EXPECT_THAT(printed, Not(HasSubstr("Not carried out")));
    EXPECT_THAT(printed, Not(HasSubstr("Interpreted")));
    EXPECT_THAT(g_nl.queries, ::testing::SizeIs(1));
  }
}

// Every command a "Not carried out" line names is one the console takes as typed, once its
// placeholder is filled in: the option exists and takes the value, the address is crawled, the
// output type is read as one.
TEST_F(NaturalLanguageTest, ACommandNamedForARequestIsAcceptedAsTyped) {
  const std::pair<std::string, std::string> fillings[] = {
      {"<url>", "https://a.test/"}, {"<number>", "8"},      {"<milliseconds>", "500"},
      {"<provider>", "deepseek"},   {"<model>", "model-1"}, {"<type>", "csv"},
  };
  const std::pair<std::string, std::string> requests[] = {
      {"kindly crawl the site", Reply("set_crawl_url", "high", "[]")},
      {"make it quicker with 8 more workers",
       Reply("set_performance", "high", R"(["--concurrent-requests 8"])")},
      {"ease down with 500 ms more delay",
       Reply("set_performance", "high", R"(["--rate-limit 500"])")},
      {"kindly use the gemini model",
       Reply("set_ai_model", "high", R"(["--use-gemini-analyzer","--gemini-model g"])")},
      {"kindly change the model", Reply("set_ai_model", "high", R"(["--use-openai-analyzer"])")},
      {"kindly stay on this site only",
       Reply("set_safety_flags", "high", R"(["--disable-external-links"])")},
      {"kindly turn on spa mode", Reply("set_safety_flags", "high", R"(["--spa"])")},
      {"write it as html-folder", Reply("set_output_format", "high", R"(["--output-type json"])")},
      {"kindly save the output", Reply("set_output_format", "high", R"(["--output-type json"])")},
      {"kindly write the broken-links report", Reply("export_results", "high", "[]")},
      {"kindly write the report", Reply("export_results", "high", "[]")},
  };
  for (const auto& [line, reply] : requests) {
    SCOPED_TRACE(line);
    g_nl.interpreter_reply = reply;
    const std::string note = RunText(line.c_str());
    const size_t typed = note.find("type: ");
    ASSERT_NE(typed, std::string::npos) << note;
    std::string command = note.substr(typed + 6, note.find('\n', typed) - typed - 6);
    for (const auto& [placeholder, value] : fillings) {
      if (const size_t at = command.find(placeholder); at != std::string::npos) {
        command.replace(at, placeholder.size(), value);
      }
    }
    ASSERT_EQ(command.find('<'), std::string::npos) << command;
    const AppConfig before = config();
    const std::string printed = RunText(command.c_str());
    SCOPED_TRACE(command + " printed " + printed);
    EXPECT_THAT(printed, Not(HasSubstr("Unknown")));
    EXPECT_THAT(printed, Not(HasSubstr("Invalid")));
    if (command.starts_with("set ")) {
      EXPECT_THAT(DifferingConfigKeys(before, config()), Not(IsEmpty()));
    } else if (command.starts_with("crawl ")) {
      EXPECT_THAT(printed, HasSubstr("Starting crawl for: https://a.test/\n"));
    } else {
      // The export read its one word as the output type, not as a session id.
      ASSERT_TRUE(command.starts_with("export "));
      EXPECT_THAT(printed, HasSubstr("No session ID provided"));
    }
  }
}

TEST_F(NaturalLanguageTest, AConflictPrintsTheAmbiguityMessageAndNothingElse) {
  g_nl.interpreter_reply =
      Reply("unknown", "low", "[]",
            R"("extracted":{"raw_input":"x"},"requires_confirmation":true,)"
            R"("note":"Multiple intents detected in one prompt.","rationale":["a","b"],)"
            R"("conflict":{"detected_intents":["set_crawl_url","query_metrics"],)"
            R"("strategy":"require_disambiguation","requires_disambiguation":true})");
  EXPECT_THAT(Run("scan a.test and count pages"),
              ElementsAre(Colored("Ambiguous: ", kYellow), Plain("Multiple intents detected. "),
                          Plain("Multiple intents detected in one prompt."),
                          Plain("\nPlease be more specific or use an explicit command.\n\n")));
  EXPECT_THAT(g_nl.queries, IsEmpty());
}

// Lines the interpreter does not claim, or whose reply cannot be read, become questions.
TEST_F(NaturalLanguageTest, UnclaimedOrUnreadableRepliesAskTheLineAsAQuestion) {
  for (const std::optional<std::string>& reply : std::vector<std::optional<std::string>>{
           std::nullopt,
           Reply("set_performance", "low", R"(["--rate-limit 5"])"),
           std::string("not json"),
           std::string("[1]"),
           Reply("set_performance", "high", "[]",
                 R"("extracted":{},"rationale":"a text","conflict":null)"),
           Reply("set_performance", "high", "[]", R"("extracted":{},"note":5,"conflict":null)"),
       }) {
    g_nl.queries.clear();
    g_nl.interpreter_reply = reply;
    g_nl.answer = R"({"value":3})";
    EXPECT_THAT(RunText("how many pages"), Not(HasSubstr("Interpreted")));
    EXPECT_THAT(g_nl.queries, ElementsAre(Db() + "||how many pages|-")) << reply.value_or("null");
  }
  EXPECT_EQ(config().rate_limit, 50u);
}

// A question is asked even when the interpreter is sure it is one.
TEST_F(NaturalLanguageTest, AConfidentQuestionIsAsked) {
  g_nl.interpreter_reply = Reply("query_metrics", "high", "[]",
                                 R"("extracted":{"query":"show broken links"},)"
                                 R"("requires_confirmation":false,"note":"Detected crawl metrics )"
                                 R"(question.","rationale":["r"],"conflict":null)");
  g_nl.answer = R"({"value":2,"metric":"broken_or_error_pages"})";
  EXPECT_EQ(RunText("show broken links"),
            "Querying: show broken links\n\nResult:\n  2\n  Metric: broken_or_error_pages\n\n");
  EXPECT_THAT(g_nl.queries, ElementsAre(Db() + "||show broken links|-"));
}

// Without an active session's crawl a question is about the latest crawl that stored a page: a
// later crawl that stored none is passed over.
TEST_F(NaturalLanguageTest, AQuestionNamesTheLatestCrawlAndPrintsTheAnswersFields) {
  g_nl.crawl_list = R"([{"id":1,"crawl_session_id":"old","total_pages":3},)"
                    R"({"id":4,"crawl_session_id":"crawl_4","total_pages":12},)"
                    R"({"id":5,"crawl_session_id":"failed","total_pages":0}])";
  g_nl.answer = R"({"value":"42 pages","metric":"page_count","filters":{"status":200},)"
                R"("context":{"enabled":true,"applied":["status"]},"retrieval":{"k":5},"other":1})";
  EXPECT_THAT(
      Run("ask how many pages?"),
      ElementsAre(
          Colored("Querying: ", kTeal), Plain("how many pages?"), Plain("\n"), Plain("Session: "),
          Colored("crawl_4", kYellow), Plain("\n"), Plain("\n"), Colored("Result:\n", kTeal),
          Plain("  "), Colored("42 pages", kGreen), Plain("\n"), Plain("  Metric: page_count\n"),
          Plain("  Filters: {\"status\":200}\n"), Plain("  Context memory: enabled\n"),
          Plain("  Carry-over: [\"status\"]\n"), Plain("  Retrieval: {\"k\":5}\n"), Plain("\n")));
  EXPECT_THAT(g_nl.queries, ElementsAre(Db() + "|crawl_4|how many pages?|-"));
}

TEST_F(NaturalLanguageTest, AnswerValuesAndEmptyMembers) {
  struct Case {
    std::string answer;
    std::string printed;
  };
  for (const Case& c : {
           Case{R"({"value":12.5,"metric":"","filters":{}})", "Result:\n  12.5\n\n"},
           Case{R"({"value":[{"url":"a"},{"url":"b"}]})",
                "Result:\n  [{\"url\":\"a\"},{\"url\":\"b\"}]\n\n"},
           Case{R"({"value":null,"context":{"applied":[]},"explain":{"a":1}})",
                "Result:\n  Context memory: disabled\n\n"},
           Case{R"({"error":"no such metric","query":"q"})", "Result:\n\n"},
           Case{R"({"value":1,"context":{"enabled":"yes"}})",
                "Result:\n  {\"value\":1,\"context\":{\"enabled\":\"yes\"}}\n\n"},
           Case{"oops", "Result:\n  oops\n\n"},
           // A topic question about a crawl without page vectors says what would answer it.
           Case{R"({"value":[],"retrieval":{"fallback_reason":"no_page_vectors"}})",
                "Result:\n  []\n  Retrieval: {\"fallback_reason\":\"no_page_vectors\"}\n"
                "  Note: this crawl stored no page vectors. Topic questions need a crawl with "
                "semantic analysis and the sentence model (set enable-semantic-analysis true; see "
                "\"The sentence model\" in README.md).\n\n"},
           Case{R"({"value":[],"retrieval":{"fallback_reason":"no_topic_filters_applied"}})",
                "Result:\n  []\n  Retrieval: {\"fallback_reason\":\"no_topic_filters_applied\"}"
                "\n\n"},
       }) {
    g_nl.answer = c.answer;
    const std::string text = RunText("ask q");
    EXPECT_EQ(text.substr(text.find("Result:")), c.printed) << c.answer;
  }
}

TEST_F(NaturalLanguageTest, ExplainIsAskedOnlyWhereTheLibraryTakesIt) {
  g_nl.answer = R"({"value":1,"explain":{"intent":"count","fallback":false}})";
  EXPECT_THAT(RunText("ask --explain count pages"),
              HasSubstr("Result:\n  1\n\nExplain:\n{\n  \"fallback\": false,\n"
                        "  \"intent\": \"count\"\n}\n\n"));
  EXPECT_THAT(g_nl.queries, ElementsAre(Db() + "||count pages|1"));

  g_nl.queries.clear();
  library = FakeLibrary();
  library.add("get_version", StubGetVersion);
  library.add("free_string", StubFreeString);
  library.add("query_crawl_metrics_nl_ffi", StubQuery);
  EXPECT_THAT(RunText("ask --explain count pages"), Not(HasSubstr("Explain")));
  EXPECT_THAT(g_nl.queries, ElementsAre(Db() + "||count pages|-"));
}

TEST_F(NaturalLanguageTest, QuestionsStopBeforeTheLibraryWithoutAFolderOrAReply) {
  EXPECT_EQ(RunText("enable context memory"),
            "Querying: enable context memory\n\nError: Query returned no result. Ensure a "
            "crawl has been completed.\n\n");
  EXPECT_THAT(g_nl.queries, ElementsAre(Db() + "||enable context memory|-"));

  g_nl.queries.clear();
  processor().ApplySessionOverride(R"({"output_dir":""})");
  ASSERT_EQ(config().output_dir, "");
  EXPECT_EQ(RunText("ask anything"),
            "Error: No output directory configured. Cannot query crawl data.\n"
            "Use set output-dir to set your output directory, then run a crawl.\n\n");
  EXPECT_THAT(g_nl.queries, IsEmpty());
}

}  // namespace
}  // namespace tarvelin::gui::testing
