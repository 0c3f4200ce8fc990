#include "MemberProtocol.h"

#include "JsonLine.h"

namespace kup::flash {

using nlohmann::json;

namespace {

constexpr const char* ImageTag = "kup-image ";
// Beyond anything --image accepts.
constexpr std::size_t MaxImageSize = 64u << 20;

}  // namespace

std::string ImageHeader(std::size_t size) { return ImageTag + std::to_string(size) + "\n"; }

std::optional<std::size_t> ParseImageHeader(const std::string& line) {
  const std::string tag = ImageTag;
  if (line.size() <= tag.size() || line.compare(0, tag.size(), tag) != 0) return std::nullopt;
  std::size_t size = 0;
  for (std::size_t i = tag.size(); i < line.size(); ++i) {
    if (line[i] < '0' || line[i] > '9' || size > MaxImageSize) return std::nullopt;
    size = size * 10 + static_cast<std::size_t>(line[i] - '0');
  }
  if (size > MaxImageSize) return std::nullopt;
  return size;
}

std::string ProgressLine(int done, int total) { return JsonLine(json{{"progress", done}, {"total", total}}); }

std::string LogLine(const std::string& text) { return JsonLine(json{{"log", text}}); }

std::string ErrorLine(const std::string& text) { return JsonLine(json{{"error", text}}); }

void to_json(json& j, const PortOutcome& outcome) {
  const auto start = std::chrono::duration_cast<std::chrono::milliseconds>(outcome.start.time_since_epoch()).count();
  j = {{"port", outcome.port},
       {"device", outcome.device},
       {"exitCode", outcome.exitCode},
       {"result", outcome.result},
       {"message", outcome.message},
       {"chipsErased", outcome.chipsErased},
       {"recordsAcknowledged", outcome.recordsAcknowledged},
       {"startMs", start},
       {"seconds", outcome.seconds},
       {"reason", ReasonName(outcome.reason).value_or("")},
       {"systemError", outcome.systemError}};
}

void from_json(const json& j, PortOutcome& outcome) {
  outcome.port = j.at("port").get<std::string>();
  outcome.device = j.at("device").get<std::string>();
  outcome.exitCode = j.at("exitCode").get<int>();
  outcome.result = j.value("result", std::string());
  outcome.message = j.at("message").get<std::string>();
  outcome.chipsErased = j.at("chipsErased").get<std::uint16_t>();
  outcome.recordsAcknowledged = j.at("recordsAcknowledged").get<int>();
  outcome.start = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::milliseconds(j.at("startMs").get<long long>())));
  outcome.seconds = j.at("seconds").get<double>();
  // A name that is none of ours is no reason a line may carry.
  outcome.reason = ReasonNamed(j.value("reason", std::string())).value_or(Reason::None);
  outcome.systemError = j.value("systemError", std::string());
}

std::string OutcomeLine(const PortOutcome& outcome) { return JsonLine(json{{"outcome", outcome}}); }

std::string StartedLine(std::chrono::system_clock::time_point start) {
  return JsonLine(
      json{{"started", std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch()).count()}});
}

std::string ErasedLine(std::uint16_t chips) { return JsonLine(json{{"erased", chips}}); }

std::optional<MemberMessage> ParseMemberLine(const std::string& line) {
  const json message = json::parse(line, nullptr, false);
  if (!message.is_object() || message.size() == 0) return std::nullopt;
  MemberMessage parsed;
  try {
    if (message.contains("progress")) {
      parsed.kind = MemberMessage::Kind::Progress;
      parsed.done = message.at("progress").get<int>();
      parsed.total = message.at("total").get<int>();
      if (parsed.done < 0 || parsed.total < 0) return std::nullopt;
    } else if (message.contains("log")) {
      parsed.kind = MemberMessage::Kind::Log;
      parsed.text = message.at("log").get<std::string>();
    } else if (message.contains("error")) {
      parsed.kind = MemberMessage::Kind::Error;
      parsed.text = message.at("error").get<std::string>();
    } else if (message.contains("outcome")) {
      parsed.kind = MemberMessage::Kind::Outcome;
      parsed.outcome = message.at("outcome").get<PortOutcome>();
    } else if (message.contains("started")) {
      parsed.kind = MemberMessage::Kind::Started;
      parsed.start =
          std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
              std::chrono::milliseconds(message.at("started").get<long long>())));
    } else if (message.contains("erased")) {
      parsed.kind = MemberMessage::Kind::Erased;
      parsed.chips = message.at("erased").get<std::uint16_t>();
    } else {
      return std::nullopt;
    }
  } catch (const json::exception&) {
    // A key missing or of the wrong type.
    return std::nullopt;
  }
  return parsed;
}

}  // namespace kup::flash
