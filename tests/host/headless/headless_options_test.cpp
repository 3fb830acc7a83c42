// The table of the renderer's options: what each one passes on to the renderers of a video's
// pieces, so that every piece draws the refreshes the whole run drew.
#include "host/headless/headless_options.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace halcyone {
namespace {

// A value each option that takes one accepts.
const std::map<std::string_view, std::string_view> kExamples = {
    {"--program", "other.exe"}, {"--keys", "14"},          {"--esc-after", "5"},
    {"--low-kb", "500"},        {"--cpu", "386"},          {"--display", "ega"},
    {"--xms-kb", "9"},          {"--timeline", "t.jsonl"}, {"--frame-log", "f.tsv"},
    {"--png", "png"},           {"--raw", "raw"},          {"--every", "2"},
    {"--from", "1"},            {"--to", "2"},             {"--video", "a.mkv"},
    {"--wav", "a.wav"},         {"--contact-sheet", "s.png"}, {"--replay", "run.rec"},
    {"--max-seconds", "9"},     {"--jobs", "2"},
};

std::vector<std::string_view> command_line(const HeadlessOption& option) {
  std::vector<std::string_view> args = {option.name};
  if (option.takes_value) args.push_back(kExamples.at(option.name));
  if (option.name.starts_with("--for-web")) args.insert(args.end(), {"--video", "a.mp4"});
  return args;
}

// What the pieces' renderers must agree on with the whole run.
auto run_of(const HeadlessOptions& o) {
  return std::tuple(o.keys, o.esc_after, o.replay, o.profile.low_memory_bytes, o.profile.cpu,
                    o.profile.display_code, o.profile.xms_present, o.profile.xms_free_kb,
                    o.profile.sound_present);
}

TEST(HeadlessOptionTable, EveryOptionThatShapesTheRunReachesThePieces) {
  const auto table = headless_option_table();
  ASSERT_FALSE(table.empty());
  const auto defaults = run_of(HeadlessOptions{});
  for (const HeadlessOption& option : table) {
    SCOPED_TRACE(std::string(option.name));
    ASSERT_TRUE(!option.takes_value || kExamples.contains(option.name))
        << "a new option needs an example value here";
    const auto args = command_line(option);
    const ParsedOptions parsed = parse_headless_options(args);
    ASSERT_TRUE(parsed.options) << parsed.error;
    const HeadlessOptions& options = *parsed.options;
    std::vector<std::string> expected;
    if (option.run != RunArgument::own) {
      expected.emplace_back(option.name);
      if (option.run == RunArgument::absolute_path) {
        expected.push_back(std::filesystem::absolute(std::string(args[1])).string());
      } else if (option.takes_value) {
        expected.emplace_back(args[1]);
      }
    }
    EXPECT_EQ(options.run_args, expected);
    if (option.run == RunArgument::own) {
      // An option the pieces are not given must leave their run as it is.
      EXPECT_EQ(run_of(options), defaults) << "marked the run's own, but it changes the run";
    } else {
      EXPECT_NE(run_of(options), defaults);
      // The pieces' arguments alone make the same run.
      const std::vector<std::string_view> again(options.run_args.begin(), options.run_args.end());
      const ParsedOptions piece = parse_headless_options(again);
      ASSERT_TRUE(piece.options) << piece.error;
      // (A recording is named by its absolute path, as the renderer makes it before the run.)
      HeadlessOptions whole = options, part = *piece.options;
      make_paths_absolute(whole);
      make_paths_absolute(part);
      EXPECT_EQ(run_of(part), run_of(whole));
      EXPECT_EQ(piece.options->run_args, options.run_args);
    }
  }
}

TEST(HeadlessOptionTable, EveryOptionIsNamedOnceAndInTheHelp) {
  std::map<std::string_view, int> seen;
  for (const HeadlessOption& option : headless_option_table()) {
    EXPECT_EQ(++seen[option.name], 1) << option.name;
    const std::string_view base = option.name.substr(0, option.name.find('='));
    EXPECT_NE(headless_usage().find(std::string(" ").append(base)), std::string_view::npos)
        << option.name;
  }
  for (const std::string_view name : {"--help", "-h", "--version"}) {
    EXPECT_FALSE(seen.contains(name)) << name << " is answered before the table";
  }
}

}  // namespace
}  // namespace halcyone
