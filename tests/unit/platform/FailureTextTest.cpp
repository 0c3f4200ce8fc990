// What every front end shows for a failure that left a handler.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/Abort.h"
#include "platform/FailureText.h"
#include "serial/ESerialException.h"

namespace kup::test {
namespace {

// Hands FailureText exceptions of several types through std::exception pointers and compares the
// optional text that comes back. The full stop is added without looking at the message, so "Ends
// with a stop." gets a second one and an empty message becomes just ".". EAbort gives nullopt,
// which is not the same as an empty text.
TEST(FailureTextTest, TheMessageWithAFullStopAlwaysAndNothingForTheSilentAbort) {
  const serial::ESerialException noAnswer("Hardware antwortet nicht !");
  const serial::ESerialException wrongAnswer("Hardware antwortet falsch !");
  const std::runtime_error system("No such file or directory");
  const std::runtime_error stop("Ends with a stop.");
  const std::runtime_error empty("");
  const platform::EAbort abort;
  const struct {
    const std::exception* e;
    std::optional<std::string> shown;
  } cases[] = {
      {&noAnswer, "Hardware antwortet nicht !."},
      {&wrongAnswer, "Hardware antwortet falsch !."},
      {&system, "No such file or directory."},
      {&stop, "Ends with a stop.."},
      {&empty, "."},
      {&abort, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::FailureText(*c.e), c.shown) << c.e->what();
  }
}

}  // namespace
}  // namespace kup::test
