// A small JSON writer for the diagnosis and the receipt: keys and values appended in order,
// commas placed by the writer. Texts are ISO-8859-1 bytes and come out as UTF-8; names of files
// are taken as UTF-8 where they are, their other bytes as ISO-8859-1.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::repair {

class JsonWriter {
 public:
  JsonWriter& Key(std::string_view key);
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  JsonWriter& Latin1(std::string_view text);
  JsonWriter& Name(std::string_view bytes);
  JsonWriter& Number(int64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // A value written elsewhere, as it is.
  JsonWriter& Raw(std::string_view json);
  const std::string& Text() const { return out_; }

 private:
  void Comma();
  void Quoted(std::string_view text, bool utf8Where);
  std::string out_;
  std::vector<bool> first_;  // per open container: nothing in it yet
  bool afterKey_ = false;
};

}  // namespace quillet::repair
