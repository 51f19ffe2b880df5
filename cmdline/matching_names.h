// The names of a remote listing that mget fetches, kept as the listing
// streams in: only the names that match one of its patterns are held, so a
// listing of any length costs no more than its matches. The matches are
// bounded too: past `limits` the listing should be stopped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trelvo {

struct MatchLimits {
  std::size_t names = 1'000'000;
  std::size_t bytes = std::size_t{256} << 20;  // of the names kept
};

class MatchingNames {
 public:
  explicit MatchingNames(std::vector<std::string> patterns, MatchLimits limits = {});

  // One listed name (shell wildcards, a leading dot matched only by a dot).
  // False once the kept names would pass the limits: the name is not kept
  // and the rest of the listing should be stopped.
  bool take(std::string_view name);
  bool full() const { return full_; }

  // Some listed name matched pattern `index`.
  bool matched(std::size_t index) const { return matched_[index]; }
  // The names whose first matching pattern is `index`, in listing order.
  const std::vector<std::string>& names(std::size_t index) const { return names_[index]; }
  const MatchLimits& limits() const { return limits_; }

 private:
  std::vector<std::string> patterns_;
  MatchLimits limits_;
  std::vector<bool> matched_;
  std::vector<std::vector<std::string>> names_;
  std::string scratch_;
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
  bool full_ = false;
};

}  // namespace trelvo
