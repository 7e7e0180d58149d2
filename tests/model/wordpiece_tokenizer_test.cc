// The built-in tokenizer with the real vocabulary, checked against an independent Python
// WordPiece (wordpiece_oracle.py) and on the cases the pipeline fixes.
#include "quarnel/model/wordpiece_tokenizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarnel/model/embedded_model_data.h"
#include "support/temp_dir.h"

namespace tarvelin::model {
namespace {

using ::testing::ElementsAre;

// Runs the built-in tokenizer on short texts and compares the ids with fixed values, with the ids
// of related texts and with the output of a Python program. The tests share one tokenizer, built
// on first use, and read an encoding through two helpers: one strips the frame and the padding,
// the other gives the id of a text that is a single piece. An encoding always checked here as 128
// ids long starts with 101, ends its text with 102 and fills the rest with 0. The last test gives
// broken descriptions to the factory and checks its error texts.
constexpr std::uint32_t kPad = 0;
constexpr std::uint32_t kUnk = 100;
constexpr std::uint32_t kCls = 101;
constexpr std::uint32_t kSep = 102;

const WordPieceTokenizer& tokenizer() {
  // A function-local static is built once, on the first call, so the vocabulary is parsed once per
  // test process. It is const, so no test can change it for the next.
  static const auto built = std::make_shared<const WordPieceTokenizer>(
      WordPieceTokenizer::from_description(embedded::tokenizer_description()).value());
  return *built;
}

// The ids between the framing [CLS] and [SEP], padding dropped.
std::vector<std::uint32_t> pieces(const std::string& text) {
  const Encoding encoding = tokenizer().encode(text);
  // Walks back over the padding. For "playing" the ids are 101, 2652, 102, 0 and so on, so `end`
  // stops at 3 and only 2652 is returned. Empty text stops at 2 and gives an empty list; a full
  // encoding has no padding and gives 126 ids.
  std::size_t end = encoding.ids.size();
  while (end > 0 && encoding.ids[end - 1] == kPad) --end;
  return std::vector<std::uint32_t>(encoding.ids.begin() + 1, encoding.ids.begin() + end - 1);
}

std::uint32_t id_of(const std::string& token) {
  const Encoding encoding = tokenizer().encode(token);
  // The closing [SEP] right after the first id proves that the token is one piece. GoogleTest's
  // ASSERT macros need a function returning void, so this is an EXPECT and the id is returned even
  // when the check fails.
  EXPECT_EQ(encoding.ids[2], kSep) << token << " is not one piece";
  return encoding.ids[1];
}

// A stream from popen must be closed with pclose, which also waits for the child process. The exit
// status is dropped here, so a failed run has to show in the output.
struct PipeCloser {
  void operator()(FILE* pipe) const { pclose(pipe); }
};

TEST(WordPieceTokenizerTest, VocabularyHasTheStandardIds) {
  EXPECT_EQ(tokenizer().vocab_size(), 30522u);
  EXPECT_EQ(id_of("the"), 1996u);
  EXPECT_EQ(id_of("!"), 999u);
  EXPECT_THAT(pieces("playing"), ElementsAre(2652u));
  // una, ##ffa, ##ble: continuation pieces carry "##".
  EXPECT_THAT(pieces("unaffable"), ElementsAre(14477u, 20961u, 3468u));
}

TEST(WordPieceTokenizerTest, EmptyTextIsFramedAndPadded) {
  const Encoding encoding = tokenizer().encode("");
  ASSERT_EQ(encoding.ids.size(), 128u);
  EXPECT_EQ(encoding.ids[0], kCls);
  EXPECT_EQ(encoding.ids[1], kSep);
  for (std::size_t i = 2; i < 128; ++i) EXPECT_EQ(encoding.ids[i], kPad) << i;
  EXPECT_EQ(encoding.type_ids, std::vector<std::uint32_t>(128, 0));
  // The mask marks the two framing tokens as real input and the 126 padding places as none.
  std::vector<std::uint32_t> mask(128, 0);
  mask[0] = mask[1] = 1;
  EXPECT_EQ(encoding.attention_mask, mask);
}

TEST(WordPieceTokenizerTest, LiteralSpecialTokensAreMatchedVerbatimBeforeNormalisation) {
  // No spaces surround the token, so it must be cut out of the middle of a word.
  EXPECT_THAT(pieces("a[SEP]b"), ElementsAre(id_of("a"), kSep, id_of("b")));
  EXPECT_THAT(pieces("[CLS] [MASK]"), ElementsAre(kCls, 103u));
  // Lower-case is not the special token: it is punctuation and a word.
  EXPECT_THAT(pieces("[sep]"), ElementsAre(id_of("["), id_of("sep"), id_of("]")));
}

TEST(WordPieceTokenizerTest, OverLongWordIsOneUnknownToken) {
  const std::string hundred(100, 'a');
  // A word of exactly 100 characters is still split into pieces.
  EXPECT_THAT(pieces(hundred + " x"), ::testing::Not(::testing::Contains(kUnk)));
  // One letter more makes the whole word a single unknown token, while the word after it is
  // tokenized as usual.
  EXPECT_THAT(pieces(hundred + "a x"), ElementsAre(kUnk, id_of("x")));
  // Characters are counted, not bytes: 100 two-byte letters are still one word of 100.
  std::string accented;
  // The 100 letters take 200 bytes, so a limit counted in bytes would turn the word into an
  // unknown token.
  for (int i = 0; i < 100; ++i) accented += "\xC3\xB1";  // n with tilde, stripped to n
  EXPECT_THAT(pieces(accented), ::testing::Not(::testing::Contains(kUnk)));
}

TEST(WordPieceTokenizerTest, WordWithoutPiecesIsOneUnknownToken) {
  // The two emoji have no space between them and so form one word, which gives one unknown id and
  // not two.
  EXPECT_THAT(pieces("ok \xF0\x9F\x98\x80\xF0\x9F\x98\x80 ok"),
              ElementsAre(id_of("ok"), kUnk, id_of("ok")));
}

TEST(WordPieceTokenizerTest, CaseAndAccentsMakeNoDifference) {
  EXPECT_EQ(tokenizer().encode("CAF\xC3\x89 Na\xC3\xAFve \xC3\x85NGSTR\xC3\x96M").ids,
            tokenizer().encode("cafe naive angstrom").ids);
  // Dotted capital I loses its dot with the other accents.
  EXPECT_EQ(tokenizer().encode("\xC4\xB0stanbul").ids, tokenizer().encode("istanbul").ids);
}

TEST(WordPieceTokenizerTest, TruncationKeepsTheFirst126Pieces) {
  std::string text;
  // Each of the 200 words gives at least one piece, which is more than the 126 places left once
  // the two framing tokens are taken from 128.
  for (int i = 0; i < 200; ++i) text += "word" + std::to_string(i % 10) + " ";
  const Encoding long_one = tokenizer().encode(text);
  // The extra words lie wholly past the cut, so they must not change any id.
  const Encoding longer = tokenizer().encode(text + " and then something else entirely");
  ASSERT_EQ(long_one.ids.size(), 128u);
  EXPECT_EQ(long_one.ids.front(), kCls);
  // The closing token keeps the last place even when the text is cut.
  EXPECT_EQ(long_one.ids.back(), kSep);
  EXPECT_EQ(long_one.ids, longer.ids);
  EXPECT_EQ(long_one.attention_mask, std::vector<std::uint32_t>(128, 1));
}

// Sentences whose ids an independent implementation computes from the same vocabulary.
TEST(WordPieceTokenizerTest, IdsMatchTheIndependentWordPiece) {
  // Some literals are split in the middle of a word because a hex escape takes in every hex digit
  // that follows: "\xA9" directly before an "e" would be read as one longer escape.
  const std::vector<std::string> texts = {
      "The quick brown fox jumps over the lazy dog.",
      "Hello, World! How's it going? (fine) -- 42 items at $3.50 each; 100% sure...",
      "Search-engine optimisation: title tags, meta descriptions & canonical URLs",
      "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
      "e \xE2\x80\x94 na\xC3\xAFve fa\xC3\xA7"
      "ade",
      "STRASSE stra\xC3\x9F"
      "e \xC3\x9C"
      "BER \xC4\xB0STANBUL",
      "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x99\xCE\xA3\xCE\xA5\xCE\xA6\xCE\x9F\xCE\xA3",
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80!",
      "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95\xE3\x80\x82\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA"
      "\x9E",
      "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0"
      "\xA4\xA4\xE0\xA5\x87 \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",
      "tabs\tand\nnew\r\nlines\xC2\xA0nbsp\xE2\x80\x83"
      "em\xE3\x80\x80ideographic",
      "zero\xE2\x80\x8Bwidth\xE2\x80\x8Djoiner control\x01\x7F"
      "chars \xEF\xBF\xBD replaced",
      "a[SEP]b [CLS][MASK] [sep] [UNK]x",
      "e\xCC\x81 combining o\xCC\x88\xCC\x81 marks \xEF\xAC\x81"
      "ligature",
      "emoji \xF0\x9F\x98\x80 and symbols \xE2\x82\xAC 5 \xC2\xA9 \xE2\x84\xA2 \xC2\xBD",
      std::string(101, 'x') + " " + std::string(100, 'y'),
      [] {
        std::string many;
        // Each word gives at least one piece, so 150 of them run past 126 and the Python program
        // has to cut at the same place.
        for (int i = 0; i < 150; ++i) many += "antidisestablishmentarianism ";
        return many;
      }(),
  };
  testing::TempDir dir;
  std::string lines;
  // JSON escapes line breaks and control characters, so a text that contains a newline still takes
  // exactly one line of the input.
  for (const std::string& text : texts) lines += nlohmann::json(text).dump() + "\n";
  const auto input = dir.write("texts.jsonl", lines);
  // The Python program gets the same description the tokenizer was built from, so a difference in
  // ids cannot come from the vocabulary.
  const auto description =
      dir.write("tokenizer.json", std::string(embedded::tokenizer_description()));
  // The quotes keep a path with spaces together as one shell argument.
  const std::string command = "python3 '" TARVELIN_TEST_DATA_DIR "/wordpiece_oracle.py' '" +
                              description.string() + "' '" + input.string() + "'";
  std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
  ASSERT_TRUE(pipe);
  std::string output;
  char chunk[65536];
  // fread returns 0 at the end of the output, and until then each chunk is added with its own
  // length, since the last is usually shorter.
  for (std::size_t got; (got = fread(chunk, 1, sizeof chunk, pipe.get())) > 0;) {
    output.append(chunk, got);
  }
  std::vector<std::vector<std::uint32_t>> expected;
  // Each complete line holds one JSON array of ids. Text after the last newline is not parsed.
  for (std::size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos;
       start = end + 1) {
    expected.push_back(nlohmann::json::parse(output.substr(start, end - start)));
  }
  // Must hold before the loop below uses `expected[i]`. It is also what reports a Python program
  // that did not start or stopped early.
  ASSERT_EQ(expected.size(), texts.size()) << "the oracle failed: " << output;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Compares the whole vector, so framing, cut and padding must agree as well as the pieces.
    EXPECT_EQ(tokenizer().encode(texts[i]).ids, expected[i]) << texts[i];
  }
}

TEST(WordPieceTokenizerTest, DescriptionsItCannotFollowAreRefused) {
  // Each description gets further than the one before: broken JSON, a wrong model type, an id of 5
  // in a vocabulary of one entry, and then a valid vocabulary that lacks the unknown token.
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {"[", "EOF while parsing a list at line 1 column 1"},
      {R"({"model": {"type": "BPE"}})", "unsupported model type BPE"},
      {R"({"model": {"type": "WordPiece", "vocab": {"a": 5}}})",
       "model.vocab gives \"a\" an id outside the vocabulary"},
      {R"({"model": {"type": "WordPiece", "vocab": {"a": 0}, "unk_token": "[UNK]"}})",
       "model.unk_token is not in the vocabulary"},
  };
  for (const auto& c : cases) {
    auto made = WordPieceTokenizer::from_description(c.json);
    ASSERT_FALSE(made) << c.json;
    EXPECT_EQ(made.error(), c.error) << c.json;
  }
}

}  // namespace
}  // namespace tarvelin::model
