// quillet-docgen: the pages made from the message catalogue, so that they never drift from it.
//   quillet-docgen messages OUT            docs/messages.md
//   quillet-docgen schema IN OUT           the JSON schema IN with its "$defs" "code" made anew
// The build writes both into the build folder; a test compares them with the committed files,
// and the target update-docs copies them over.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/MessageCatalogue.h"

namespace {

using namespace quillet;

constexpr const char* kSeverityNames[4] = {"error", "warning", "notice", "info"};

std::string Latin1ToUtf8(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

std::string Cell(std::string_view text) {
  std::string out;
  for (char c : Latin1ToUtf8(text)) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

std::string MessagesPage() {
  std::ostringstream page;
  page << "# Message codes\n\n"
          "<!-- Made by the build from engine/MessageCatalogue.cpp (quillet-docgen); do not edit. -->\n\n"
          "Every message of a check has a stable code: the `code` of each message in `quillet-cli --json`, and\n"
          "what `quillet-cli --explain CODE` describes. A code names the rule, whatever the numbers or names in\n"
          "the text; the texts stay exactly as the log shows them. In the message column N stands for a number,\n"
          "HEX for hex digits, X.Y for a decimal number (with the locale's separator), TYPE for a chunk type,\n"
          "`...` for any text, and (a|b) for one of the words given. The sources are sections of the PNG\n"
          "standard, third edition (W3C, 2025; \"PNG extensions\": its registry of extension chunks), of\n"
          "RFC 1950 (zlib) and RFC 1951 (DEFLATE), and of the ICC profile format (ICC.1); a code without one is\n"
          "a finding of this check that no standard states.\n\n"
          "| Code | Severity | Message | Description | Source |\n"
          "|---|---|---|---|---|\n";
  for (const MessageEntry& e : MessageEntries()) {
    std::string severities, texts;
    uint8_t all = 0;
    for (const MessageTemplate& t : MessageTemplates()) {
      if (t.Code != e.Code) continue;
      all = static_cast<uint8_t>(all | t.Severities);
      texts += std::string(texts.empty() ? "" : "<br>") + "`" + Cell(ShownPattern(t.Pattern)) + "`";
    }
    if (texts.empty()) {
      all = 1u << SevInfo;
      texts = "`\"...\"` (as in the file)";
    }
    for (int s = 0; s < 4; ++s)
      if ((all >> s) & 1u) severities += std::string(severities.empty() ? "" : ", ") + kSeverityNames[s];
    page << "| `" << e.Code << "` | " << severities << " | " << texts << " | " << Cell(e.Description) << " | "
         << (e.Source.empty() ? std::string("—") : std::string(e.Source)) << " |\n";
  }
  return page.str();
}

// The "$defs" "code" object, in the style of the schema: the codes as an enum, one a line, and
// their descriptions in the same order (enumDescriptions, which editors show beside a value).
std::string CodeDefinition(const std::string& indent) {
  auto quoted = [](std::string_view text) { return nlohmann::json(std::string(text)).dump(); };
  std::vector<std::pair<std::string, std::string>> codes;
  for (const MessageEntry& e : MessageEntries()) {
    std::string description = Latin1ToUtf8(e.Description);
    if (!e.Source.empty() && description.ends_with("."))
      description.insert(description.size() - 1, " (" + std::string(e.Source) + ")");
    codes.emplace_back(std::string(e.Code), description);
  }
  codes.emplace_back(std::string(UnknownMessageCode),
                     "A message the catalogue has no code for: a fault of quillet-cli, please report it.");
  std::string out = "{\n" + indent + "  \"description\": " +
                    quoted("A message's stable code, named after the rule it reports; the same for every text of the "
                           "rule. quillet-cli --explain CODE describes it; docs/messages.md lists them with their "
                           "texts. enumDescriptions gives the description of each code in the order of enum.") +
                    ",\n" + indent + "  \"type\": \"string\",\n" + indent + "  \"enum\": [\n";
  for (std::size_t i = 0; i < codes.size(); ++i)
    out += indent + "    " + quoted(codes[i].first) + (i + 1 < codes.size() ? ",\n" : "\n");
  out += indent + "  ],\n" + indent + "  \"enumDescriptions\": [\n";
  for (std::size_t i = 0; i < codes.size(); ++i)
    out += indent + "    " + quoted(codes[i].second) + (i + 1 < codes.size() ? ",\n" : "\n");
  out += indent + "  ]\n" + indent + "}";
  return out;
}

// The index just past the JSON value that starts at `at` (an object or array; strings skipped).
std::size_t ValueEnd(const std::string& text, std::size_t at) {
  int depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    }
  }
  return std::string::npos;
}

// The schema with the value of "$defs" "code" written anew, indented as where it stands; the
// rest of the file stays as it is written.
bool SchemaWithCodes(const std::string& schema, std::string& out) {
  const std::size_t defs = schema.find("\"$defs\"");
  if (defs == std::string::npos) return false;
  const std::size_t key = schema.find("\"code\":", defs);
  if (key == std::string::npos) return false;
  const std::size_t value = schema.find('{', key);
  const std::size_t end = ValueEnd(schema, value);
  if (value == std::string::npos || end == std::string::npos) return false;
  const std::size_t lineStart = schema.rfind('\n', key) + 1;
  const std::string indent = schema.substr(lineStart, key - lineStart);
  out = schema.substr(0, value) + CodeDefinition(indent) + schema.substr(end);
  return nlohmann::json::accept(out);
}

bool Write(const char* path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "messages" && argc == 3) return Write(argv[2], MessagesPage()) ? 0 : 1;
  if (mode == "schema" && argc == 4) {
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream schema;
    schema << in.rdbuf();
    std::string out;
    if (!in || !SchemaWithCodes(schema.str(), out)) {
      std::cerr << "quillet-docgen: " << argv[2] << ": no \"$defs\" \"code\" object to fill\n";
      return 1;
    }
    return Write(argv[3], out) ? 0 : 1;
  }
  std::cerr << "usage: quillet-docgen messages OUT | quillet-docgen schema IN OUT\n";
  return 64;
}
