// Profile-file records of any content (a damaged or hostile Trelvo.WRK)
// through the record decoders: every field is read within its width, and
// what is decoded is written back and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "profile/app_settings.h"
#include "profile/profile_file.h"

namespace {

bool SameProfile(const trelvo::Profile& a, const trelvo::Profile& b) {
  return a.name == b.name && a.host == b.host && a.hostType == b.hostType && a.login == b.login &&
         a.password == b.password && a.account == b.account && a.folder == b.folder &&
         a.port == b.port && a.savePassword == b.savePassword && a.firewallMode == b.firewallMode;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace trelvo;
  Record record;
  std::memcpy(record.data(), data, size < kRecordSize ? size : kRecordSize);

  const Profile profile = DecodeProfile(record);
  if (profile.name.size() >= profile_field::kNameWidth ||
      profile.host.size() >= profile_field::kHostWidth ||
      profile.hostType.size() >= profile_field::kHostTypeWidth ||
      profile.login.size() >= profile_field::kLoginWidth ||
      profile.password.size() > kStoredPasswordMax ||
      profile.account.size() >= profile_field::kAccountWidth ||
      profile.folder.size() >= profile_field::kFolderWidth)
    __builtin_trap();
  Record rewritten;
  EncodeProfile(profile, rewritten);
  if (!SameProfile(DecodeProfile(rewritten), profile)) __builtin_trap();

  // The same bytes as record 0: the application settings and the list font.
  LoadSettingsFields(record);
  const LogFont font = DecodeLogFont(record, settings_field::kFont);
  Record fontRecord;
  EncodeLogFont(font, fontRecord, settings_field::kFont);
  if (DecodeLogFont(fontRecord, settings_field::kFont).faceName.view() != font.faceName.view())
    __builtin_trap();
  return 0;
}
