// The regular-expression object and FileExtensionOf. Every case of the table is run by node's
// RegExp on the same pattern, flags and subject (in UTF-8), and our GBK results must agree with
// its results converted to GBK: matches, groups, counts and replacement.
#include "web/regex_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "tests/support/node_peer.h"

namespace {

using namespace std::string_literals;
using platform::codepage::gbk_to_utf8;
using platform::codepage::utf8_to_gbk;
using test_support::bytes_of_hex;
using test_support::hex_of;
using web::FileExtensionOf;
using web::RegexObject;

struct RegexCase {
  std::string pattern, subject;
  std::string replacement = "<$1>";
  bool case_sensitive = false, multiline = true, global = true;
};

// What node found for one case; matches hold the whole match and then every group, nullopt for
// a group that took no part.
struct NodeResult {
  bool valid = false;
  std::string replaced;
  std::vector<std::vector<std::optional<std::string>>> matches;
};

const char* const kNodeScript = R"JS(
const fs = require('fs');
const text = (h) => Buffer.from(h.slice(1), 'hex').toString('utf8');
const hex = (s) => 'x' + Buffer.from(s, 'utf8').toString('hex');
const out = [];
for (const line of fs.readFileSync(process.argv[2], 'utf8').split('\n')) {
  if (!line) continue;
  const [flags, pattern, subject, replacement] = line.split(' ');
  const make = () => new RegExp(text(pattern), flags.slice(1));
  let re;
  try { re = make(); } catch (e) { out.push('X'); continue; }
  const s = text(subject);
  out.push('V ' + hex(s.replace(make(), text(replacement))));
  let m;
  while ((m = re.exec(s)) !== null) {
    out.push('M ' + Array.from(m, (g) => (g === undefined ? '-' : hex(g))).join(' '));
    if (!re.global) break;
    if (m[0] === '') re.lastIndex++;
  }
  out.push('E');
}
process.stdout.write(out.join('\n') + '\n');
)JS";

std::string field(std::string_view gbk) { return "x" + hex_of(gbk_to_utf8(gbk)); }

std::vector<NodeResult> node_results(const std::vector<RegexCase>& cases) {
  std::string input;
  for (const RegexCase& c : cases) {
    std::string flags = "f";
    if (!c.case_sensitive) flags += 'i';
    if (c.multiline) flags += 'm';
    if (c.global) flags += 'g';
    input +=
        flags + " " + field(c.pattern) + " " + field(c.subject) + " " + field(c.replacement) + "\n";
  }
  int status = 0;
  std::istringstream lines(test_support::run_node(kNodeScript, input, &status));
  EXPECT_EQ(status, 0) << "node must be installed";
  auto gbk_of = [](const std::string& token) { return utf8_to_gbk(bytes_of_hex(token.substr(1))); };
  std::vector<NodeResult> results;
  NodeResult current;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream tokens(line);
    std::string kind, token;
    tokens >> kind;
    if (kind == "X") {
      results.push_back({});
    } else if (kind == "V") {
      tokens >> token;
      current = {true, gbk_of(token), {}};
    } else if (kind == "M") {
      std::vector<std::optional<std::string>> groups;
      while (tokens >> token) {
        groups.push_back(token == "-" ? std::nullopt : std::optional(gbk_of(token)));
      }
      current.matches.push_back(groups);
    } else if (kind == "E") {
      results.push_back(current);
    }
  }
  return results;
}

// A resolver answer of about 100 KB: mirrors and the file record between long runs of filler
// that hold quotes, braces, escaped slashes and Chinese text.
std::string large_answer(int file_records) {
  std::string filler;
  while (filler.size() < 30000) filler += R"({"note":"填充\/文字 {x}","n":"12"},)";
  std::string answer = R"({"state":true,"data":[)" + filler;
  for (int i = 1; i <= 3; ++i) {
    answer += R"({"Url":"http://cdn)" + std::to_string(i) + R"(.example.cn/f/abc?t=1&k=癨"},)";
    answer += filler;
  }
  for (int i = 0; i < file_records; ++i) {
    answer += R"("FileSize":"1048576","FileName":"地图包)" + std::to_string(i) +
              R"(.zip","Sha1":"0BEEC7B5EA3F0FDBC95D0DD47F3C5BC275DA8A33",)";
  }
  return answer + "]}";
}

const std::string kMirrorPattern = R"~({"Url":"(.*?)")~";
const std::string kFilePattern = R"~("FileSize":"(.*?)","FileName":"(.*?)","Sha1":"(.*?)")~";

std::vector<RegexCase> regex_cases() {
  const std::string mirrors =
      R"({"Url":"http://a.cn/1","x":1},{"url":"http://b.cn/2"},{"Url":"http://c.cn/3"})";
  return {
      // The patterns of the share-link resolution, on small and 100 KB answers.
      {kMirrorPattern, mirrors},
      {kMirrorPattern, large_answer(1)},
      {kFilePattern, large_answer(1), "$2|$3|$1"},
      {kFilePattern, large_answer(2), "$2"},
      {kMirrorPattern, "no mirror here"},
      // Lazy and greedy groups, groups that take no part.
      {"a(.*?)b(.*)c", "xaxxbyybzzc"},
      {"(a+?)(a*)", "aaaa"},
      {"(x)?(y)", "y y xy", "[$1|$2]"},
      {"(?:(a)|b)\\1", "b ba aa"},  // a back-reference to an unset group matches empty
      {"\\1(a)", "aa"},
      // Letter case: ignored by default, in Chinese-adjacent Greek and Cyrillic too.
      {"zip", "A.ZIP b.Zip c.zip"},
      {"zip", "A.ZIP b.Zip c.zip", "#", true},
      {"σг", "ΣГ σг"},
      // Line breaks: the dot stops at CR and LF; "^" and "$" at lines only in multiline mode.
      {"a.b", "a\rb a\nb a b a中b"},
      {"^\\w+$", "ab\ncd\r\nef\r", "[$&]"},
      {"^\\w+$", "ab\ncd", "[$&]", false, false},
      {"a$", "a\n", "[$&]", false, false},
      {"^", "a\r\nb\n", "^"},
      {"$", "a\r\nb\n", "$"},
      // Empty matches move on one character; Chinese characters count as one.
      {"x*", "abc中", "-"},
      {"a*?", "aa", "-"},
      {"^(.)(.)", "中文字", "$2$1"},
      {"\\b", "ab 中文 cd", "|"},
      // White space includes the ideographic space A1 A1 and the no-break space.
      {"a\\sb", "a　b a b a\tb", "_"},
      {"[\\s]+", "x　 \ty", "_"},
      {"\\S+", "中　文 ab", "<$&>"},
      {"[x\\S]", "　 x中", "<$&>"},
      {"[^x\\S]", "　 x中", "<$&>"},
      // GBK trail bytes that equal ASCII characters are no characters of their own:
      // 丄 81 41 "A", 媋 8B 61 "a", 晐 95 7C "|", 怺 90 5B "[", 癨 B0 5C "\", 礭 B5 5D "]",
      // 乛 81 5E "^", 亃 81 7A "z".
      {"a", "丄媋a", "<$&>"},
      {"\\|", "晐|晐", "!"},
      {"\\[(.*?)\\]", "怺礭[癨]怺", "$1"},
      {"\\\\", "癨\\癨", "/"},
      {"[\\^z]+", "乛亃^z", "<$&>"},
      {"癨(.)", "癨\\癨a", "$1"},
      {"[晐]", "|晐", "<$&>"},
      // Escapes read as scripts read them.
      {"\\x41\\u4e2d", "A中", "ok"},
      {"\\x4g\\u12", "x4gu12", "ok"},
      {"\\e\\a\\q", "eaq", "ok"},
      {"a\\vb", "a\vb", "ok"},
      {"\\cJ", "a\nb", "ok"},
      {"\\2(a)", "\002a", "ok"},
      {"\\101\\8", "A8", "ok"},
      {"a[^]b[]?", "a\nb", "ok"},
      {"a[]", "a[]", "ok"},
      {"a[]*b[]{0,2}c", "abc", "ok"},
      {"x{2}y{,2}z{", "xxy{,2}z{", "ok"},
      {"[[:alpha:]]", "a:[", "<$&>"},
      {"[\\s-z]+|[a-\\d]", "x -z a-1", "<$&>"},
      {"(?<n>a)\\k<n>", "aaa", "[$1]"},
      {"(?=a)*a", "a", "ok"},  // a lookahead may be repeated, nothing else without width
      {"(?<=\\$)\\d+(?!\\.)", "$12 $3.5", "#"},
      // Replacement forms.
      {"(b)", "abc", "[$$|$&|$`|$'|$0|$2|$01|$10]"},
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij", "$10-$1-$11-$100"},
      {"(中)", "文中文", "图$1包"},
      {"o", "foo boo", "0", false, true, false},
      // Patterns that do not compile.
      {"(abc", "abc"},
      {"a[", "a["},
      {"*a", "a"},
      {"a\\", "a"},
      {"(?i)a", "a"},
      {"a^*", "a"},
      {"(?<=a)+b", "ab"},
      {"\\b+", "a"},
      {"a**", "a"},
      {"{2}", "a"},
      {"(|a)?+", "a"},
      {"x{2,1}", "xx"},
      {"a)", "a"},
      {"", "ab", "-"},
  };
}

// Patterns mixed from the dialect's pieces with a fixed seed: escapes, classes, anchors, groups
// and quantifiers over subjects of Chinese, Greek, Cyrillic and pinyin letters and line breaks.
// Left out are the two places where PCRE2 cannot follow scripts (see platform/regex/regex.h):
// lookbehinds of varying length and repeated groups that capture.
std::vector<RegexCase> generated_cases(int count) {
  std::mt19937 random(20261212);
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  auto chance = [&](unsigned percent) { return random() % 100 < percent; };
  const std::vector<std::string> atoms = {
      "a",     "b",       "A",      "中",      "文",      ".",       "\\s",   "\\S",  "\\d",
      "\\D",   "\\w",     "\\W",    "\\b",     "\\B",     "^",       "$",     "[ab]", "[^a]",
      "[\\s]", "[^\\S]",  "[a\\S]", "[^a\\s]", "[\\s-z]", "[中-文]", "[Σ-ω]", "\\1",  "\\2",
      "\\10",  "\\u4e2d", "\\x41",  "\\x",     "\\u12",   "\\n",     "\\r",   "\\t",  "\\v",
      "\\f",   " ",       "　",     "\\.",     "[]",      "[^]",     "\\0",   "\\02", "\\377",
      "\\8",   "\\c",     "\\cA",   "\\k",     "\\e",     "\\p",     "{",     "}",    "]",
      "a{2}",  "x{,2}",   "\\-",    "\\/",     "é",       "σ",       "Д"};
  const std::vector<std::string> fixed_width = {"a", "中", ".", "\\s", "[ab]", "\\d", "Σ"};
  const std::vector<std::string> quantifiers = {"*", "+", "?", "*?", "+?", "??", "{0,2}", "{1}"};
  const std::vector<std::string> letters = {"a",  "b", "A", "B", "中", "文", "\n", "\r", " ",
                                            "　", "1", "_", ".", "x",  "$",  "^",  "\t", "é",
                                            "σ",  "Σ", "Д", "д", "\v", "\f", "-",  "ω",  "Ω"};
  const std::vector<std::string> replacements = {"<$1>", "$&",   "[$`|$']", "$$",
                                                 "-",    "$2$1", "$10",     "$0"};
  // captures: whether the piece made holds a capturing group.
  std::function<std::string(int, bool&)> sequence = [&](int depth, bool& captures) {
    std::string out;
    for (unsigned n = 1 + random() % 4; n > 0; --n) {
      bool inner_captures = false;
      if (depth < 2 && chance(15)) {
        const std::string opener = pick({"(", "(?:", "(?=", "(?!", "(?<=", "(?<!"});
        if (opener.starts_with("(?<")) {
          out += opener + pick(fixed_width) + pick(fixed_width) + ")";
        } else {
          std::string inner = sequence(depth + 1, inner_captures);
          if (chance(30)) inner += "|" + sequence(depth + 1, inner_captures);
          inner_captures = inner_captures || opener == "(";
          out += opener + inner + ")";
        }
      } else {
        out += pick(atoms);
      }
      if (!inner_captures && chance(30)) out += pick(quantifiers);
      captures = captures || inner_captures;
    }
    return out;
  };
  std::vector<RegexCase> cases;
  for (int i = 0; i < count; ++i) {
    RegexCase c;
    bool captures = false;
    c.pattern = sequence(0, captures);
    for (unsigned n = random() % 13; n > 0; --n) c.subject += pick(letters);
    c.replacement = pick(replacements);
    c.case_sensitive = chance(50);
    c.multiline = chance(50);
    c.global = chance(50);
    cases.push_back(c);
  }
  return cases;
}

void expect_agreement_with_node(const std::vector<RegexCase>& cases) {
  const std::vector<NodeResult> expected = node_results(cases);
  ASSERT_EQ(expected.size(), cases.size());
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const RegexCase& c = cases[n];
    const NodeResult& node = expected[n];
    SCOPED_TRACE("case " + std::to_string(n) + ": /" + gbk_to_utf8(c.pattern) + "/ on " +
                 gbk_to_utf8(c.subject.substr(0, 60)));
    RegexObject regex;
    ASSERT_EQ(regex.Create(c.pattern, c.subject, c.case_sensitive, c.multiline, c.global),
              node.valid);
    ASSERT_EQ(regex.MatchCount(), static_cast<int>(node.matches.size()));
    for (std::size_t i = 0; i < node.matches.size(); ++i) {
      const int number = static_cast<int>(i) + 1;
      EXPECT_EQ(regex.MatchText(number), node.matches[i][0].value()) << "match " << number;
      for (std::size_t j = 1; j < node.matches[i].size(); ++j) {
        EXPECT_EQ(regex.SubmatchText(number, static_cast<int>(j)), node.matches[i][j].value_or(""))
            << "match " << number << " group " << j;
      }
    }
    const int groups = node.matches.empty() ? 0 : static_cast<int>(node.matches[0].size()) - 1;
    EXPECT_EQ(regex.SubmatchCount(), groups);
    if (node.valid) {
      EXPECT_EQ(regex.Replace(c.replacement), node.replaced);
    }
    // Numbers past the end give "" and no error.
    EXPECT_EQ(regex.MatchText(regex.MatchCount() + 1), "");
    EXPECT_EQ(regex.SubmatchText(regex.MatchCount() + 1, 1), "");
    EXPECT_EQ(regex.SubmatchText(1, groups + 1), "");
    EXPECT_EQ(regex.MatchText(0), "");
  }
}

TEST(RegexObjectTest, AgreesWithNodeOnEveryCase) { expect_agreement_with_node(regex_cases()); }

TEST(RegexObjectTest, AgreesWithNodeOnGeneratedPatterns) {
  expect_agreement_with_node(generated_cases(3000));
}

TEST(RegexObjectTest, FailuresAreSilentAndCreateStartsAfresh) {
  RegexObject regex;
  EXPECT_EQ(regex.GetPattern(), "") << "no regex before the first Create";
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.SubmatchCount(), 0);
  EXPECT_EQ(regex.MatchText(1), "");
  EXPECT_EQ(regex.Replace("x"), "");

  EXPECT_FALSE(regex.Create("(", "abc"));
  EXPECT_EQ(regex.GetPattern(), "(") << "the regex keeps the pattern it was given";
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.SubmatchText(1, 1), "");
  EXPECT_EQ(regex.Replace("x"), "");

  EXPECT_TRUE(regex.Create("(b)", "abc"));
  EXPECT_EQ(regex.GetPattern(), "(b)");
  EXPECT_EQ(regex.SubmatchText(1, 1), "b");
  EXPECT_TRUE(regex.Create("z", "abc")) << "a valid pattern without a match still succeeds";
  EXPECT_EQ(regex.MatchCount(), 0);
  EXPECT_EQ(regex.SubmatchText(1, 1), "");

  // Texts end at their first zero byte.
  EXPECT_TRUE(regex.Create("b\0c"s, "ab\0b"s));
  EXPECT_EQ(regex.GetPattern(), "b");
  EXPECT_EQ(regex.MatchCount(), 1);
  EXPECT_EQ(regex.Replace("x\0y"s), "ax");
}

TEST(RegexObjectTest, BadGbkBytesStayAsTheyWere) {
  // FF is no GBK byte and 81 30 no character; a match around them gives back the very bytes.
  RegexObject regex;
  const std::string subject = "<\xFF\x81\x30>\x81";
  ASSERT_TRUE(regex.Create("<(.*)>(.*)", subject));
  EXPECT_EQ(regex.SubmatchText(1, 1), "\xFF\x81\x30");
  EXPECT_EQ(regex.SubmatchText(1, 2), "\x81");
  EXPECT_EQ(regex.Replace("$2$1"), "\x81\xFF\x81\x30");
}

TEST(FileExtensionOfTest, TakesTheLastDotAndUpToFiveLetters) {
  struct Case {
    std::string name, expected;
  } cases[] = {
      {"map.zip", ".zip"},      {"map.7z", ".7z"}, {"map.tar.gz", ".gz"},  {"song.mp3", ""},
      {"noextension", ""},      {"a.abcdef", ""},  {"地图包.ZIP", ".ZIP"}, {"a.z|p", ".z|p"},
      {"a.zip\nb.rar", ".zip"}, {"a.", ""},        {".zip", ".zip"},       {"癨.rar", ".rar"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileExtensionOf(c.name), c.expected) << c.name;
}

}  // namespace
