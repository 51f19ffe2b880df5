// Line-end conversion for ASCII transfers: the network form ends lines with
// CR LF, local text files with LF.
#pragma once

#include <string>
#include <string_view>

namespace trelvo::vossik {

// Network to local: CR LF becomes LF; a CR not followed by LF stays. A CR at
// the end of one block is held until the next block (or finish()) shows what
// follows it.
class AsciiDecoder {
 public:
  // Appends the converted bytes of `in` to `out`.
  void decode(std::string_view in, std::string& out);
  // The end of the data: a held CR is released.
  void finish(std::string& out);

 private:
  bool heldCr_ = false;
};

// Local to network: every LF becomes CR LF.
void EncodeAscii(std::string_view in, std::string& out);

}  // namespace trelvo::vossik
