#include "tools/kup-sim/Options.h"

#include <charconv>
#include <limits>

namespace kup::sim {

const char* const UsageText =
    "Usage: kup-sim [OPTION]...\n"
    "The resident loader of a KORVALD / BRANTEL device, on a pseudo-terminal or a serial port.\n"
    "Prints the port's path on its first line of output, serves the updater's runs and ends\n"
    "with a verdict: exit status 0 only for a complete and correct update.\n"
    "\n"
    "  --link PATH           also make PATH a symbolic link to the pseudo-terminal\n"
    "  --device TTY          run on a real serial port (9600 baud, 8N2) instead\n"
    "  --power-delay MS      send the power-up byte 0x20 this long after the host opened the\n"
    "                        pty, or put a real port into break (default 300)\n"
    "  --id-delay MS         identification byte 0x51 this long after 0x20 (default 20)\n"
    "  --dump FILE           write the 7 x 64 KiB of flash to FILE when the line closes\n"
    "  --expect-image IMAGE  judge the flash against this image table at the end\n"
    "  --runs N              serve N runs (default 1); a run ends when the host closes the\n"
    "                        port after power-up\n"
    "  --baud N              pace both directions at the line time of N baud\n"
    "  --fault FAULT         misbehave; may be given several times:\n"
    "                          silent          never power up (the host's close still ends a run)\n"
    "                          garbage=N       N other bytes before 0x20\n"
    "                          wrong-id[=HH]   another byte in place of 0x51 (default 50)\n"
    "                          nak-at=K        answer record K with 0x4E (security record = 1)\n"
    "                          delay-at=K:MS   answer record K after MS milliseconds\n"
    "                          hangup-at=K     the line goes away at record K\n"
    "                          deaf-at=K       from record K on, read nothing more from the\n"
    "                                          line (on a pty the host's writes back up until\n"
    "                                          they block) yet send 0x59 every 100 ms, as\n"
    "                                          answers from before would come; the verdict\n"
    "                                          is bad, the image is not all there\n"
    "                          slow-erase=MS   answer every erase record MS later\n"
    "  --verbose             tell each step on standard error\n"
    "  --timing              at the end of each run, tell how fast the host came back after\n"
    "                        each answer (median, 99th percentile, maximum)\n"
    "  --help                show this text\n"
    "\n"
    "Exit status: 0 verdict good, 1 verdict bad, 2 bad arguments or no line.\n";

namespace {

bool ParseInt(const std::string& text, int min, int max, int& value, int base = 10) {
  int parsed = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, parsed, base);
  if (text.empty() || ec != std::errc() || ptr != end || parsed < min || parsed > max) return false;
  value = parsed;
  return true;
}

constexpr int MaxMs = 24 * 60 * 60 * 1000;
constexpr int MaxRecord = std::numeric_limits<int>::max();

}  // namespace

bool ParseFault(const std::string& text, Faults& faults, std::string& error) {
  const auto eq = text.find('=');
  const std::string name = text.substr(0, eq);
  const bool hasValue = eq != std::string::npos;
  const std::string value = hasValue ? text.substr(eq + 1) : std::string();
  auto bad = [&](const char* expected) {
    error = "--fault " + text + ": " + expected;
    return false;
  };

  if (name == "silent") {
    if (hasValue) return bad("silent takes no value");
    faults.silent = true;
  } else if (name == "garbage") {
    if (!ParseInt(value, 1, 1000000, faults.garbage)) return bad("garbage=N wants a count from 1");
  } else if (name == "wrong-id") {
    int id = 0x50;
    if (hasValue && !ParseInt(value, 0, 255, id, 16)) return bad("wrong-id=HH wants a byte in hex");
    if (id == 0x51) return bad("0x51 is the right identification byte");
    faults.wrongId = std::uint8_t(id);
  } else if (name == "nak-at") {
    int k = 0;
    if (!ParseInt(value, 1, MaxRecord, k)) return bad("nak-at=K wants a record number from 1");
    faults.nakAt.insert(k);
  } else if (name == "delay-at") {
    const auto colon = value.find(':');
    int k = 0;
    int ms = 0;
    if (colon == std::string::npos || !ParseInt(value.substr(0, colon), 1, MaxRecord, k) ||
        !ParseInt(value.substr(colon + 1), 0, MaxMs, ms)) {
      return bad("delay-at=K:MS wants a record number from 1 and milliseconds");
    }
    faults.delayAt[k] = ms;
  } else if (name == "hangup-at") {
    if (!ParseInt(value, 1, MaxRecord, faults.hangupAt)) return bad("hangup-at=K wants a record number from 1");
  } else if (name == "deaf-at") {
    if (!ParseInt(value, 1, MaxRecord, faults.deafAt)) return bad("deaf-at=K wants a record number from 1");
  } else if (name == "slow-erase") {
    if (!ParseInt(value, 0, MaxMs, faults.slowEraseMs)) return bad("slow-erase=MS wants milliseconds");
  } else {
    return bad("no such fault (silent, garbage=N, wrong-id, nak-at=K, delay-at=K:MS, hangup-at=K, deaf-at=K, slow-erase=MS)");
  }
  return true;
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    auto value = [&](std::string& out) {
      if (inlineValue) {
        out = *inlineValue;
      } else if (i + 1 < args.size()) {
        out = args[++i];
      } else {
        error = name + " wants a value";
        return false;
      }
      return true;
    };
    auto number = [&](int min, int max, int& out) {
      std::string text;
      if (!value(text)) return false;
      if (!ParseInt(text, min, max, out)) {
        error = name + " " + text + ": not a number from " + std::to_string(min) + " to " + std::to_string(max);
        return false;
      }
      return true;
    };
    auto flag = [&] {
      if (inlineValue) error = name + " takes no value";
      return !inlineValue;
    };

    bool ok = true;
    if (name == "--help" || name == "-h") {
      ok = flag();
      options.help = true;
    } else if (name == "--verbose" || name == "-v") {
      ok = flag();
      options.verbose = true;
    } else if (name == "--timing") {
      ok = flag();
      options.timing = true;
    } else if (name == "--link") {
      ok = value(options.link);
    } else if (name == "--device") {
      ok = value(options.device);
    } else if (name == "--dump") {
      ok = value(options.dump);
    } else if (name == "--expect-image") {
      ok = value(options.expectImage);
    } else if (name == "--power-delay") {
      ok = number(0, MaxMs, options.powerDelayMs);
    } else if (name == "--id-delay") {
      ok = number(0, MaxMs, options.idDelayMs);
    } else if (name == "--runs") {
      ok = number(1, 1000000, options.runs);
    } else if (name == "--baud") {
      ok = number(50, 4000000, options.baud);
    } else if (name == "--fault") {
      std::string text;
      ok = value(text) && ParseFault(text, options.faults, error);
    } else {
      error = "unknown argument " + args[i];
      ok = false;
    }
    if (!ok) return std::nullopt;
    if ((name == "--link" || name == "--device" || name == "--dump" || name == "--expect-image") &&
        (inlineValue ? inlineValue->empty() : args[i].empty())) {
      error = name + " wants a non-empty path";
      return std::nullopt;
    }
  }
  if (!options.device.empty() && !options.link.empty()) {
    error = "--link is for the pseudo-terminal; with --device the port has its own name";
    return std::nullopt;
  }
  return options;
}

}  // namespace kup::sim
