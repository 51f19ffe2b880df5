// Fixed-width, NUL-terminated single-byte text fields of the model and
// the profile file. Assigning a longer text cuts it at the field's width minus
// one byte; nothing is ever written past the field.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace trelvo {

template <std::size_t N>
class FixedText {
  static_assert(N >= 1);

 public:
  static constexpr std::size_t kWidth = N;
  static constexpr std::size_t kMaxLength = N - 1;

  FixedText() { data_[0] = '\0'; }
  explicit FixedText(std::string_view s) { assign(s); }

  // Returns true when the whole text fitted, false when it was cut.
  bool assign(std::string_view s) {
    std::size_t n = s.size() < kMaxLength ? s.size() : kMaxLength;
    if (n) std::memcpy(data_, s.data(), n);
    data_[n] = '\0';
    return n == s.size();
  }
  FixedText& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  void clear() { data_[0] = '\0'; }

  const char* c_str() const { return data_; }
  std::string_view view() const { return std::string_view(data_, length()); }
  std::string str() const { return std::string(view()); }
  std::size_t length() const { return strnlen(data_, N); }
  bool empty() const { return data_[0] == '\0'; }
  // Raw buffer for engine calls that fill a reply (size is kWidth).
  char* buffer() { return data_; }
  // Call after writing through buffer(): guarantees the terminator.
  void terminate() { data_[N - 1] = '\0'; }

  friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }

 private:
  char data_[N];
};

}  // namespace trelvo
