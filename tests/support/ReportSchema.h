/*
 * Turns one line of text into a list of readable complaints, where an empty list means the line is
 * valid. ExpectValidReportLine calls ReportLineErrors, which parses the line and hands it to Check
 * together with the schema that ReportLineSchema loads once per program. Check walks schema and
 * value together, calling itself for references, alternatives, array items and object members, and
 * appends to the caller's error list instead of stopping at the first mismatch.
 */
#pragma once
// Every report line a test reads, checked against the schema the package ships
// (resources/report-line.schema.json): the keywords that schema uses ($ref to its own $defs,
// oneOf, type, const, enum, required, properties, additionalProperties, propertyNames, items,
// minimum, maximum, minLength, pattern), as JSON Schema means them. The soak checks with the
// full validator (python3-jsonschema); this one needs no Python in a C++ test. A test
// program that includes it gives KUP_REPORT_SCHEMA (kup_test_paths).
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

namespace kup::test {

namespace schema_detail {

using nlohmann::json;

// The integer 3 passes as both "integer" and "number", while 3.5 passes only as "number". An
// unknown type name matches nothing.
inline bool HasType(const json& value, const std::string& type) {
  if (type == "null") return value.is_null();
  if (type == "boolean") return value.is_boolean();
  if (type == "integer") return value.is_number_integer() || value.is_number_unsigned();
  if (type == "number") return value.is_number();
  if (type == "string") return value.is_string();
  if (type == "array") return value.is_array();
  if (type == "object") return value.is_object();
  return false;
}

// root stays the whole schema through the recursion because references resolve against it, while
// at grows into the path of the value, such as /items/0. The caller judges success by whether
// errors grew.
inline void Check(const json& root, const json& schema, const json& value, const std::string& at,
                  std::vector<std::string>& errors) {
  if (schema.contains("$ref")) {
    // Dropping the leading # leaves a JSON pointer: "#/$defs/x" becomes "/$defs/x". A pointer that
    // leads nowhere makes at() throw. Keywords beside the $ref are still checked afterwards.
    const std::string ref = schema.at("$ref").get<std::string>();
    Check(root, root.at(json::json_pointer(ref.substr(1))), value, at, errors);
  }
  if (schema.contains("oneOf")) {
    int matched = 0;
    std::vector<std::string> why;
    for (const json& choice : schema.at("oneOf")) {
      // Each choice gets its own list, so the complaints of rejected alternatives don't fail a
      // value that exactly one choice accepts. They are reported only when no choice matched.
      std::vector<std::string> own;
      Check(root, choice, value, at, own);
      if (own.empty()) ++matched;
      why.insert(why.end(), own.begin(), own.end());
    }
    if (matched != 1) {
      errors.push_back(at + ": matches " + std::to_string(matched) + " of oneOf's choices");
      if (matched == 0) errors.insert(errors.end(), why.begin(), why.end());
    }
  }
  if (schema.contains("type")) {
    const json& type = schema.at("type");
    bool any = false;
    // type may be one name or a list of names; a single name is wrapped in an array so that one
    // loop serves both.
    for (const json& one : type.is_array() ? type : json::array({type})) any = any || HasType(value, one);
    if (!any) {
      errors.push_back(at + ": " + value.dump() + " is not of type " + type.dump());
      // Further keywords would only add follow-up errors to a value of the wrong type.
      return;
    }
  }
  if (schema.contains("const") && value != schema.at("const"))
    errors.push_back(at + ": " + value.dump() + " is not " + schema.at("const").dump());
  if (schema.contains("enum")) {
    const json& options = schema.at("enum");
    if (std::find(options.begin(), options.end(), value) == options.end())
      errors.push_back(at + ": " + value.dump() + " is none of " + options.dump());
  }
  // Bounds are inclusive, and values that aren't numbers skip them.
  if (value.is_number()) {
    if (schema.contains("minimum") && value.get<double>() < schema.at("minimum").get<double>())
      errors.push_back(at + ": " + value.dump() + " is below the minimum");
    if (schema.contains("maximum") && value.get<double>() > schema.at("maximum").get<double>())
      errors.push_back(at + ": " + value.dump() + " is above the maximum");
  }
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (schema.contains("minLength") && text.size() < schema.at("minLength").get<std::size_t>())
      errors.push_back(at + ": too short");
    // The pattern may match anywhere in the text unless it carries its own anchors.
    if (schema.contains("pattern") && !std::regex_search(text, std::regex(schema.at("pattern").get<std::string>())))
      errors.push_back(at + ": \"" + text + "\" does not match " + schema.at("pattern").get<std::string>());
  }
  if (value.is_array() && schema.contains("items")) {
    for (std::size_t i = 0; i < value.size(); ++i)
      Check(root, schema.at("items"), value[i], at + "/" + std::to_string(i), errors);
  }
  if (value.is_object()) {
    if (schema.contains("required")) {
      for (const json& name : schema.at("required")) {
        if (!value.contains(name.get<std::string>())) errors.push_back(at + ": lacks " + name.get<std::string>());
      }
    }
    for (const auto& [name, member] : value.items()) {
      const std::string here = at + "/" + name;
      // The name itself is checked as a JSON string, including names listed under properties.
      if (schema.contains("propertyNames")) Check(root, schema.at("propertyNames"), json(name), here, errors);
      if (schema.contains("properties") && schema.at("properties").contains(name)) {
        // A listed member is checked only against its own schema; additionalProperties applies to
        // the rest, either as a plain yes or no or as a schema.
        Check(root, schema.at("properties").at(name), member, here, errors);
      } else if (schema.contains("additionalProperties")) {
        const json& extra = schema.at("additionalProperties");
        if (extra.is_boolean()) {
          if (!extra.get<bool>()) errors.push_back(here + ": not in the schema");
        } else {
          Check(root, extra, member, here, errors);
        }
      }
    }
  }
}

}  // namespace schema_detail

inline const nlohmann::json& ReportLineSchema() {
  static const nlohmann::json schema = [] {
    std::ifstream in(KUP_REPORT_SCHEMA);
    return nlohmann::json::parse(in);
  }();
  return schema;
}

// What is wrong with line as a report line; empty when it is one.
inline std::vector<std::string> ReportLineErrors(const std::string& line) {
  // With exceptions off, bad JSON yields a discarded value, so it is reported like other errors.
  const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
  if (value.is_discarded()) return {"not JSON: " + line};
  std::vector<std::string> errors;
  schema_detail::Check(ReportLineSchema(), ReportLineSchema(), value, "", errors);
  return errors;
}

inline void ExpectValidReportLine(const std::string& line) {
  const std::vector<std::string> errors = ReportLineErrors(line);
  std::string all;
  for (const std::string& error : errors) all += "\n  " + error;
  EXPECT_TRUE(errors.empty()) << line << all;
}

}  // namespace kup::test
