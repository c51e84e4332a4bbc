// Number formatting for message texts. Never uses the C library's locale: the decimal separator
// is passed in from the injected regional settings.
#pragma once
#include <charconv>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace quillet {

std::string Dec(int64_t value);
std::string Hex(uint32_t value, int digits);  // upper case, leading zeros kept
// Fixed-point with exactly `decimals` digits after the separator, rounded, no grouping.
std::string Fixed(double value, int decimals, char separator);

// A number shown as `Digits` upper-case hex digits, leading zeros kept (a piece of a Join).
struct HexField {
  uint32_t Value;
  int Digits;
};

// A text put together from pieces, on the stack for the lengths messages have (a message keeps
// at most 255 bytes), on the heap beyond that. Pieces: strings and string views, single
// characters, integers (in decimal, as Dec writes them) and HexField. Lives until the end of the
// full expression when passed as a temporary, so it can go straight to a std::string_view
// parameter:
//   ctx.AddMessage(SevInfo, Join("CRC ok (", HexField{crc, 8}, ")."), chunk);
class Join {
 public:
  template <typename... Pieces>
  explicit Join(const Pieces&... pieces) {
    (Append(pieces), ...);
  }
  Join(const Join&) = delete;
  Join& operator=(const Join&) = delete;

  std::string_view View() const { return onHeap_ ? std::string_view(heap_) : std::string_view(local_, size_); }
  operator std::string_view() const { return View(); }
  std::string String() const { return std::string(View()); }

  void Append(std::string_view piece) {
    if (!onHeap_ && piece.size() <= sizeof local_ - size_) {
      if (!piece.empty()) std::memcpy(local_ + size_, piece.data(), piece.size());
      size_ += piece.size();
    } else {
      AppendToHeap(piece);
    }
  }
  void Append(const char* piece) { Append(std::string_view(piece)); }
  void Append(const std::string& piece) { Append(std::string_view(piece)); }
  void Append(char c) { Append(std::string_view(&c, 1)); }
  void Append(HexField field);
  template <std::integral T>
    requires(!std::is_same_v<T, char> && !std::is_same_v<T, bool>)
  void Append(T value) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    Append(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
  }

 private:
  void AppendToHeap(std::string_view piece);

  char local_[256];
  std::size_t size_ = 0;
  bool onHeap_ = false;
  std::string heap_;
};

}  // namespace quillet
