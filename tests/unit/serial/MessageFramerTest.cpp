// The rxMessage framing on its own: which bytes make a message, what is kept between
// messages, and how a change of the framing characters takes effect.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/MessageFramer.h"

namespace kup::test {

using namespace ::kup::serial;
namespace {

using ::testing::ElementsAreArray;

// Drives the message framer with byte strings and checks which messages come out and what is left
// behind. The framer's state, count of outstanding bytes and text live in Framing, and each Feed
// binds a new framer to them, so anything carried from one call to the next has to pass through
// these fields. A table feeds each byte string to a fresh Framing in a single call. Two further
// tests call Feed repeatedly on one Framing, to split a message and to change the framing
// characters midway.
struct Framing {
  std::uint8_t state = MessageFramer::Idle;
  std::uint16_t remaining = 0;
  std::string message;

  // Every message delivered while the bytes go through, in order.
  std::vector<std::string> Feed(const std::string& bytes, const MessageFramer::Chars& chars) {
    MessageFramer framer(state, remaining, message);
    std::vector<std::string> delivered;
    for (char c : bytes) {
      // The text is copied at the moment of delivery because the next start character begins a new
      // message in the same string. The cast keeps bytes from 0x80 upwards positive where char is
      // signed.
      if (framer.Feed(static_cast<std::uint8_t>(c), chars)) delivered.push_back(message);
    }
    return delivered;
  }
};

// Builds the text byte by byte so that zeros stay in it. A string made from a plain literal would
// end at the first zero.
std::string Bytes(std::initializer_list<int> values) {
  std::string text;
  for (int v : values) text.push_back(static_cast<char>(v));
  return text;
}

// The delivered texts and the kept text are checked separately, since they can differ: a message
// that lacks its last appended byte delivers nothing yet keeps all it has collected.
struct FramingCase {
  const char* name;
  MessageFramer::Chars chars;
  std::string bytes;
  std::vector<std::string> delivered;
  std::string kept;  // the message text afterwards
  std::uint8_t state;
};

TEST(MessageFramer, DeliversWhatTheFramingRulesMakeOfTheBytes) {
  const MessageFramer::Chars defaults{};
  // Start, end and append count, in that order. With a count of 2 the end character does not
  // deliver: after 02 'A' 03 the framer waits for '1' and '2' and delivers at the '2'.
  const MessageFramer::Chars appendTwo{'\x02', '\x03', 2};
  // The literals are split after an escape because a hex escape takes in every hex digit that
  // follows: "\x02AB" would be read as one oversized character. Where start equals end, the byte
  // is taken as a start each time, so 02 'A' 02 'B' 02 ends with only the last 02 kept.
  const std::vector<FramingCase> cases = {
      {"bytes around a message are dropped",
       defaults,
       "x\x02"
       "AB\x03y",
       {"\x02"
        "AB\x03"},
       "\x02"
       "AB\x03",
       MessageFramer::Delivered},
      {"the appended bytes complete it",
       appendTwo,
       "\x02"
       "A\x03"
       "12",
       {"\x02"
        "A\x03"
        "12"},
       "\x02"
       "A\x03"
       "12",
       MessageFramer::Delivered},
      {"one appended byte short",
       appendTwo,
       "\x02"
       "A\x03"
       "1",
       {},
       "\x02"
       "A\x03"
       "1",
       MessageFramer::Appending},
      {"a start inside starts anew",
       defaults,
       "\x02"
       "AB\x02"
       "C\x03",
       {"\x02"
        "C\x03"},
       "\x02"
       "C\x03",
       MessageFramer::Delivered},
      {"an end outside a message",
       defaults,
       "\x03"
       "A\x03",
       {},
       "",
       MessageFramer::Idle},
      {"start and end among the appended bytes are data",
       appendTwo,
       "\x02\x03\x02\x03",
       {"\x02\x03\x02\x03"},
       "\x02\x03\x02\x03",
       MessageFramer::Delivered},
      {"start equal to end never delivers",
       {'\x02', '\x02', 0},
       "\x02"
       "A\x02"
       "B\x02",
       {},
       "\x02",
       MessageFramer::Collecting},
      {"zero bytes stay in the text",
       defaults,
       Bytes({2, 0, 'A', 0, 3}),
       {Bytes({2, 0, 'A', 0, 3})},
       Bytes({2, 0, 'A', 0, 3}),
       MessageFramer::Delivered},
      {"after a delivery only a start counts",
       defaults,
       "\x02"
       "A\x03"
       "BC\x03",
       {"\x02"
        "A\x03"},
       "\x02"
       "A\x03",
       MessageFramer::Delivered},
      {"several messages in one stream",
       defaults,
       "\x02"
       "1\x03"
       "-\x02"
       "22\x03",
       {"\x02"
        "1\x03",
        "\x02"
        "22\x03"},
       "\x02"
       "22\x03",
       MessageFramer::Delivered},
      {"an unfinished message is kept collecting",
       defaults,
       "\x02"
       "AB",
       {},
       "\x02"
       "AB",
       MessageFramer::Collecting},
  };
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own Framing, so no state or text leaks from the one before.
    Framing framing;
    EXPECT_THAT(framing.Feed(c.bytes, c.chars), ElementsAreArray(c.delivered));
    EXPECT_EQ(framing.message, c.kept);
    EXPECT_EQ(framing.state, c.state);
  }
}

// The first piece leaves the framer collecting, the second closes the message and supplies one of
// its two appended bytes, and the third completes it. The trailing 'x' is dropped because a
// delivered message takes no more bytes.
TEST(MessageFramer, AMessageInPiecesIsDeliveredOnceWhole) {
  Framing framing;
  const MessageFramer::Chars chars{'\x02', '\x03', 2};
  EXPECT_TRUE(framing
                  .Feed("\x02"
                        "A",
                        chars)
                  .empty());
  EXPECT_TRUE(framing
                  .Feed("B\x03"
                        "1",
                        chars)
                  .empty());
  EXPECT_EQ(framing.remaining, 1);
  EXPECT_THAT(framing.Feed("2x", chars), ElementsAreArray({"\x02"
                                                           "AB\x03"
                                                           "12"}));
}

TEST(MessageFramer, ChangedCharactersTakeEffectAtTheirNextUse) {
  Framing framing;
  // A new start character applies from the next byte; the old one is plain data then.
  EXPECT_TRUE(framing
                  .Feed("\x02"
                        "A",
                        {})
                  .empty());
  // Still collecting from the call before. The byte 02 is no longer the start, so it joins the
  // text instead of restarting it, and 03 delivers at once with an append count of 0.
  EXPECT_THAT(framing.Feed("\x02"
                           "B\x03",
                           {'<', '\x03', 0}),
              ElementsAreArray({"\x02"
                                "A\x02"
                                "B\x03"}));
  // The append count is the one in force when the end character closes the message; a
  // change while appending does not stretch or cut the message under way.
  EXPECT_TRUE(framing.Feed("<X>", {'<', '>', 1}).empty());
  // The count of 1 was taken when '>' arrived, so '9' completes the message although the count
  // passed now is 5.
  EXPECT_THAT(framing.Feed("9", {'<', '>', 5}), ElementsAreArray({"<X>9"}));
}

}  // namespace
}  // namespace kup::test
