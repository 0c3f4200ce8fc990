// Message framing of rxMessage mode over a pty: the bytes a device sends, and the texts the
// component delivers from them.
#include <gmock/gmock.h>

#include "PtySerial.h"

namespace kup::test {

using namespace ::kup::serial;
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Texts = std::vector<std::string>;

class PtyEventFraming : public PtySerial {
 protected:
  // The handler keeps a pointer to the fixture, so the serial must not outlive it; the tests make
  // theirs a local of the test body. Texts are appended in the order they are delivered, and the
  // matchers check that order too.
  void Collect(TSerial& serial) {
    serial.SetRxEventMode(rxMessage);
    serial.OnMessage = [this](TSerial*, std::string text) { delivered.push_back(std::move(text)); };
  }

  Texts delivered;
};

struct FramingCase {
  const char* name;
  std::string bytes;
  char start;
  char end;
  std::uint16_t append;
  Texts texts;
  std::string kept;  // what the component holds as its message afterwards
};

// Strings of their own, because a hex escape takes in every hex digit after it: "\x02AB" would be
// read as one escape. They stand above the table since it is built from them at start-up, in order
// of definition.
const std::string Stx = "\x02";
const std::string Etx = "\x03";

// Each row gives the input, start, end, append count, the texts expected and the text left over.
// In "a<b>c<d" with one byte to append, a is dropped, < starts the message, > ends it, c completes
// "<b>c", and "<d" stays as a message begun. In "|A|B|" each bar is taken as a start, so only the
// last bar is kept. Strings with a zero byte inside are given their length, or they would stop at
// that byte.
const FramingCase FramingCases[] = {
    {"bytes outside a message are dropped",
     "x" + Stx + "AB" + Etx + "y",
     2,
     3,
     0,
     {Stx + "AB" + Etx},
     Stx + "AB" + Etx},
    {"appended bytes complete the message",
     Stx + "A" + Etx + "12",
     2,
     3,
     2,
     {Stx + "A" + Etx + "12"},
     Stx + "A" + Etx + "12"},
    {"a start inside a message starts it anew",
     Stx + "AB" + Stx + "C" + Etx,
     2,
     3,
     0,
     {Stx + "C" + Etx},
     Stx + "C" + Etx},
    {"an end outside a message is dropped", Etx + "A" + Etx, 2, 3, 0, {}, ""},
    {"start and end among the appended bytes are data",
     Stx + Etx + Stx + Etx,
     2,
     3,
     2,
     {Stx + Etx + Stx + Etx},
     Stx + Etx + Stx + Etx},
    {"start equal to end never delivers", "|A|B|", '|', '|', 0, {}, "|"},
    {"zero bytes stay in the text",
     Stx + std::string("A\0B", 3) + Etx,
     2,
     3,
     0,
     {Stx + std::string("A\0B", 3) + Etx},
     Stx + std::string("A\0B", 3) + Etx},
    {"zero bytes as framing characters",
     std::string("a\0bc\1d", 6),
     '\0',
     '\1',
     0,
     {std::string("\0bc\1", 4)},
     std::string("\0bc\1", 4)},
    {"one pass delivers several messages",
     Stx + "A" + Etx + "-" + Stx + "B" + Etx,
     2,
     3,
     0,
     {Stx + "A" + Etx, Stx + "B" + Etx},
     Stx + "B" + Etx},
    {"after a delivery only a start counts and the text is kept",
     Stx + "A" + Etx + "xyz" + Etx,
     2,
     3,
     0,
     {Stx + "A" + Etx},
     Stx + "A" + Etx},
    {"an empty message", Stx + Etx, 2, 3, 0, {Stx + Etx}, Stx + Etx},
    {"a message still appending is not delivered", Stx + "A" + Etx + "1", 2, 3, 2, {}, Stx + "A" + Etx + "1"},
    {"own framing characters", "a<b>c<d", '<', '>', 1, {"<b>c"}, "<d"},
    {"high bytes", "\xFE\xFF\x80\xFE", '\xFF', '\xFE', 0, {"\xFF\x80\xFE"}, "\xFF\x80\xFE"},
};

TEST_F(PtyEventFraming, BytesFromTheDeviceBecomeTheExpectedTexts) {
  for (const FramingCase& c : FramingCases) {
    SCOPED_TRACE(c.name);
    delivered.clear();
    // A new component for each row, so that a message left unfinished by one row, such as the one
    // still appending, cannot run into the next.
    TSerial serial(observed);
    Collect(serial);
    serial.SetMessageStartChar(c.start);
    serial.SetMessageEndChar(c.end);
    serial.SetMessageAppendCount(c.append);
    Open(serial);
    ASSERT_TRUE(SendAndSettle(c.bytes));
    EXPECT_THAT(delivered, ElementsAreArray(c.texts));
    serial.SetActive(false);  // the thread has let go of the text: look at it
    EXPECT_EQ(serial.RxMessage(), c.kept);
  }
}

TEST_F(PtyEventFraming, AMessageInPiecesOverSeveralPassesIsDeliveredOnceWhole) {
  struct Step {
    std::string bytes;
    Texts delivered;  // everything delivered up to this step
  };
  // The first message is complete only when 2 arrives, as the second appended byte after the end
  // character; the rest of that piece, the start and n, already belongs to the second message,
  // which Y completes in the same way. The start and end characters are not set here, so the
  // component's defaults have to be 2 and 3.
  const Step steps[] = {
      {"x" + Stx, {}},
      {std::string("A\0", 2), {}},
      {"B" + Etx, {}},  // two bytes still to append
      {"1", {}},
      {"2" + Stx + "n", {Stx + std::string("A\0", 2) + "B" + Etx + "12"}},
      {Etx + "Z", {Stx + std::string("A\0", 2) + "B" + Etx + "12"}},
      {"Y", {Stx + std::string("A\0", 2) + "B" + Etx + "12", Stx + "n" + Etx + "ZY"}},
  };
  TSerial serial(observed);
  Collect(serial);
  serial.SetMessageAppendCount(2);
  Open(serial);
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::PrintToString(step.bytes));
    // Taken before the bytes are sent, so that a wait ended by this piece is counted as new.
    const int passes = observed.RxCharWaits();
    ASSERT_TRUE(SendAndSettle(step.bytes));
    EXPECT_GT(observed.RxCharWaits(), passes);  // every piece came in a pass of its own
    EXPECT_THAT(delivered, ElementsAreArray(step.delivered));
  }
}

TEST_F(PtyEventFraming, FramingSettingsChangedBetweenPassesTakeEffectAtTheNextByte) {
  TSerial serial(observed);
  Collect(serial);
  Open(serial);
  ASSERT_TRUE(SendAndSettle(Stx + "A"));
  serial.SetMessageEndChar('!');  // the message begun goes on, and ends at the new end
  serial.SetMessageAppendCount(1);
  // Etx is plain data by now. The new end character then asks for one more byte, so nothing is
  // delivered until the plus sign follows.
  ASSERT_TRUE(SendAndSettle(Etx + "B!"));
  ASSERT_TRUE(SendAndSettle("+"));
  EXPECT_THAT(delivered, ElementsAreArray(Texts{Stx + "A" + Etx + "B!+"}));
  serial.SetRxEventMode(rxNormal);  // from the next pass on the bytes are left queued
  // Read before the next bytes are sent: the count must still be the same once all four of them,
  // Stx, C, ! and +, are waiting in the queue, though they would make a whole message in rxMessage
  // mode.
  const std::uint64_t read = observed.BytesRead();
  pty.Send(Stx + "C!+");
  ASSERT_TRUE(ProcessUntil([&] { return serial.RxWaiting() == 4 && observed.InWait(); }));
  EXPECT_EQ(observed.BytesRead(), read);
  EXPECT_EQ(delivered.size(), 1u);
}

}  // namespace
}  // namespace kup::test
