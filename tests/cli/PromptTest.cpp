// Answers to the engine's continue prompt.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "cli/Prompt.h"

namespace quillet::cli {
namespace {

// The text has CRLF line ends; the prompt is expected to print them as plain line feeds.
constexpr const char* kText = "Unknown critical chunk!\r\nNote that a standard PNG decoder\r\nwould give up now.";
constexpr const char* kQuestion = "Try to continue decoding? [y/n] ";

TEST(CliPrompt, FixedAnswers) {
  std::istringstream in("n\n");
  std::ostringstream out;
  EXPECT_TRUE(MakePrompter(PromptMode::Yes, in, out)("f.png", kText));
  EXPECT_FALSE(MakePrompter(PromptMode::No, in, out)("f.png", kText));
  EXPECT_EQ(out.str(), "");  // nothing asked, nothing read
  // The position is still 0, so the "n" waiting in the input was not used up by either fixed mode.
  EXPECT_EQ(in.tellg(), 0);
}

TEST(CliPrompt, AskShowsTheTextAndTheQuestionAndReadsTheAnswer) {
  struct Case {
    std::string Input;
    bool Answer;
    int Questions;
  };
  // Case and surrounding spaces are ignored, and a last line needs no line feed. "maybe" and the
  // empty line each bring the question back, so three are asked, but the file name and text are
  // shown once.
  const Case cases[] = {
      {"y\n", true, 1},     {"YES\n", true, 1}, {" n \n", false, 1}, {"no", false, 1},
      {"maybe\n\ny\n", true, 3},  // asked again until the answer is one
      {"", false, 1},             // end of input: as closing the box
  };
  for (const Case& c : cases) {
    std::istringstream in(c.Input);
    std::ostringstream out;
    EXPECT_EQ(MakePrompter(PromptMode::Ask, in, out)("dir/f.png", kText), c.Answer) << c.Input;
    std::string expected =
        "quillet-cli: dir/f.png:\nUnknown critical chunk!\nNote that a standard PNG decoder\nwould give up now.\n";
    for (int i = 0; i < c.Questions; ++i) expected += kQuestion;
    // At the end of input nobody has pressed Enter, so the prompt ends the question's line itself.
    if (c.Input.empty()) expected += "\n";
    EXPECT_EQ(out.str(), expected) << c.Input;
  }
}

TEST(CliPrompt, AskFromSeveralThreadsAsksOneQuestionAtATime) {
  std::string answers;
  // Twenty of the forty answers are yes. The 4 * 10 calls use one line each, so the total is 20
  // whichever thread gets which answer.
  for (int i = 0; i < 40; ++i) answers += i % 2 ? "y\n" : "n\n";
  std::istringstream in(answers);
  std::ostringstream out;
  Prompter ask = MakePrompter(PromptMode::Ask, in, out);
  std::vector<std::thread> threads;
  std::atomic<int> yes{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i)
        if (ask("f" + std::to_string(t) + ".png", "text")) ++yes;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(yes.load(), 20);
  // Forty whole questions, none cut into by another.
  const std::string text = out.str();
  std::size_t pos = 0;
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(text.compare(pos, 13, "quillet-cli: "), 0) << text.substr(pos, 40);
    const std::string rest = ".png:\ntext\n" + std::string(kQuestion);
    // The thread number has to stay a single digit for this fixed step of two characters.
    pos += 13 + 2;  // "fN"
    ASSERT_EQ(text.compare(pos, rest.size(), rest), 0) << text.substr(pos, 40);
    pos += rest.size();
  }
  EXPECT_EQ(pos, text.size());
}

}  // namespace
}  // namespace quillet::cli
